#include "core/numeric.h"
#include "maps/conductionVelocity.h"
#include "maps/localFit.h"
#include "maps/mapFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using map_fixtures::flatGrid;

constexpr double pi = std::numbers::pi;

// A plane wave in the z = 0 plane: speed `speed` along the angle `angle` (radians).
struct PlaneWave {
    double speed;
    double angle;
    double start = 10.0;

    double at(const Point3& p) const {
        return start + (p[0] * std::cos(angle) + p[1] * std::sin(angle)) / speed;
    }
    Point3 direction() const { return {std::cos(angle), std::sin(angle), 0.0}; }
};

void expectVelocity(const Velocity& v, const PlaneWave& w, double tolerance) {
    ASSERT_TRUE(v.valid());
    EXPECT_NEAR(v.speed, w.speed, tolerance * w.speed);
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(v.direction[c], w.direction()[c], tolerance);
    }
}

// The plane waves of the velocity tests: slow and fast, along and across the grid's diagonals.
const PlaneWave waves[] = {{0.5, 0.0}, {0.8, pi / 6}, {1.2, 2.0}, {0.3, -2.5}};

TEST(TriangleGradient, GivesTheSpeedAndDirectionOfAPlaneWaveOnAnyTriangle) {
    const Point3 corners[][3] = {{{0, 0, 0}, {3, 0, 0}, {0, 4, 0}},
                                 {{1, 1, 0}, {2.5, 0.2, 0}, {0.4, 3, 0}},
                                 {{0, 0, 0}, {5, 1, 0}, {4, 2, 0}}};
    for (const PlaneWave& w : waves) {
        for (const auto& t : corners) {
            expectVelocity(
                velocityOf(triangleGradient(t[0], t[1], t[2], w.at(t[0]), w.at(t[1]), w.at(t[2]))),
                w, 1e-9);
        }
    }
    EXPECT_FALSE(triangleGradient({0, 0, 0}, {1, 1, 0}, {2, 2, 0}, 0, 1, 2).valid);
}

TEST(SurfaceFit, ReproducesLinearFieldsAndTheGradientOfAQuadricAtTheCentre) {
    const std::vector<Point3> points{{0, 0, 0},  {2, 0, 0}, {0, 2, 0},   {-2, 1, 0},
                                     {1, -2, 0}, {3, 3, 0}, {-1, -3, 0}, {2.5, -1, 0}};
    const Point3 normal{0, 0, 1};
    std::vector<double> linear;
    std::vector<double> quadric;
    for (const Point3& p : points) {
        linear.push_back(4.0 + 2.0 * p[0] - 3.0 * p[1]);
        quadric.push_back(4.0 + 2.0 * p[0] - 3.0 * p[1] + 0.5 * p[0] * p[0] - 0.2 * p[0] * p[1]);
    }
    for (const int degree : {1, 2}) {
        const SurfaceGradient g = fitSurfaceGradient({0, 0, 0}, normal, points, linear, degree);
        ASSERT_TRUE(g.valid);
        EXPECT_NEAR(g.gradient[0], 2.0, 1e-9);
        EXPECT_NEAR(g.gradient[1], -3.0, 1e-9);
        EXPECT_NEAR(g.value, 4.0, 1e-9);
    }
    const SurfaceGradient q = fitSurfaceGradient({0, 0, 0}, normal, points, quadric, 2);
    EXPECT_NEAR(q.gradient[0], 2.0, 1e-9);
    EXPECT_NEAR(q.gradient[1], -3.0, 1e-9);
    // Five points cannot carry the six coefficients of a quadric.
    EXPECT_FALSE(fitSurfaceGradient({0, 0, 0}, normal, std::span(points).first(5),
                                    std::span(quadric).first(5), 2)
                     .valid);
}

// The measured points of the flat grid's vertices with the times of `w`, all used.
struct GridData {
    std::vector<Point3> positions;
    std::vector<Point3> normals;
    std::vector<double> times;
    std::vector<char> used;

    VelocityData view() const { return {positions, normals, times, used}; }
};

GridData gridData(const SurfaceMesh& mesh, const PlaneWave& w, const CycleTime& cycle) {
    GridData d;
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        d.positions.push_back(mesh.point(v));
        d.normals.push_back({0, 0, 1});
        d.times.push_back(cycle.wrap(w.at(mesh.point(v))));
        d.used.push_back(1);
    }
    return d;
}

TEST(Velocity, EveryMethodRecoversAPlaneWaveOnAFlatMesh) {
    const auto grid = flatGrid(20, 1.5f);
    const SurfaceMesh mesh = SurfaceMesh::fromTriangles(grid.coords, grid.triangles);
    const FieldSettings s;
    const CycleTime plain;
    for (const PlaneWave& w : waves) {
        const GridData d = gridData(mesh, w, plain);
        const std::vector<Velocity> byMesh = meshGradientVelocity(mesh, d.times, plain);
        const std::vector<Velocity> byFit = vertexFitVelocity(mesh, d.view(), plain, s);
        const std::vector<Velocity> byQuadric = quadricVelocity(d.view(), plain, s);
        const std::vector<Velocity> byTriangles = triangulationVelocity(d.view(), plain, s);
        int triangulated = 0;
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            const auto k = static_cast<std::size_t>(v);
            expectVelocity(byMesh[k], w, 1e-6);
            expectVelocity(byFit[k], w, 1e-6);
            expectVelocity(byQuadric[k], w, 1e-6);
            if (byTriangles[k].valid()) {
                expectVelocity(byTriangles[k], w, 1e-6);
                ++triangulated;
            }
        }
        // The latest points are the earliest of no triangle, and the gates leave out more.
        EXPECT_GT(triangulated, 0);
        EXPECT_LT(triangulated, mesh.vertexCount());
    }
}

TEST(Velocity, PeriodicTimesAreDifferencedAcrossTheWrapOfTheCycle) {
    const auto grid = flatGrid(20, 1.5f);
    const SurfaceMesh mesh = SurfaceMesh::fromTriangles(grid.coords, grid.triangles);
    // 30 mm at 0.5 mm/ms is 60 ms of a 40 ms cycle: the times wrap inside the grid.
    const CycleTime cycle{true, 40.0, 0.0};
    const PlaneWave w{0.5, 0.0};
    const GridData d = gridData(mesh, w, cycle);
    const FieldSettings s;
    const std::vector<Velocity> byFit = vertexFitVelocity(mesh, d.view(), cycle, s);
    const std::vector<Velocity> byMesh = meshGradientVelocity(mesh, d.times, cycle);
    for (std::size_t k = 0; k < byFit.size(); ++k) {
        expectVelocity(byFit[k], w, 1e-6);
        expectVelocity(byMesh[k], w, 1e-6);
    }
}

TEST(Velocity, TriangulationGatesRefuseShortEdgesSmallTimeStepsAndNarrowAngles) {
    const Point3 n{0, 0, 1};
    const PlaneWave w{0.5, 0.0};
    struct Gate {
        const char* name;
        std::vector<Point3> points;
        bool estimated;
    };
    const std::vector<Gate> gates{
        {"a good triangle", {{0, 0, 0}, {3, -2, 0}, {3, 2, 0}}, true},
        {"an edge below 1.5 mm", {{0, 0, 0}, {1, -0.5, 0}, {3, 2, 0}}, false},
        {"an edge above 10 mm", {{0, 0, 0}, {3, -2, 0}, {11, 2, 0}}, false},
        {"a time step below 2 ms", {{0, 0, 0}, {0.5, -3, 0}, {3, 2, 0}}, false},
        {"an angle below 30 degrees", {{0, 0, 0}, {6, -1, 0}, {6, 1, 0}}, false},
    };
    const FieldSettings s;
    for (const Gate& g : gates) {
        std::vector<double> times;
        for (const Point3& p : g.points) {
            times.push_back(w.at(p));
        }
        const std::vector<Point3> normals(3, n);
        const std::vector<char> used(3, 1);
        const auto v = triangulationVelocity({g.points, normals, times, used}, {}, s);
        EXPECT_EQ(v[0].valid(), g.estimated) << g.name;
    }
}

} // namespace

namespace {

// A focus at the centre of a flat 30 mm square spreading at 0.6 mm/ms, measured only at the
// vertices left of x = 18: a speed is reported where the data support a gradient, and none at
// the focus (its triangles' gradients point every way), far from the points, or above the bound.
TEST(Velocity, NoVelocityAtAFocusFarFromDataOrFasterThanTheBound) {
    const auto grid = flatGrid(30, 1.0f);
    const SurfaceMesh mesh = SurfaceMesh::fromTriangles(grid.coords, grid.triangles);
    const Point3 focus{15.0, 15.0, 0.0};
    GridData d;
    std::vector<double> meshTimes;
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        const Point3& p = mesh.point(v);
        meshTimes.push_back(norm(sub(p, focus)) / 0.6);
        d.positions.push_back(p);
        d.normals.push_back({0, 0, 1});
        d.times.push_back(meshTimes.back());
        d.used.push_back(p[0] < 18.0 ? 1 : 0);
    }
    std::vector<Velocity> velocity = meshGradientVelocity(mesh, meshTimes, {});
    const auto at = [&](double x, double y) -> const Velocity& {
        return velocity[static_cast<std::size_t>(truncToInt(y) * 31 + truncToInt(x))];
    };
    EXPECT_FALSE(at(15, 15).valid());
    ASSERT_TRUE(at(10, 15).valid());
    EXPECT_NEAR(at(10, 15).speed, 0.6, 0.01);
    ASSERT_TRUE(at(30, 15).valid());

    FieldSettings s;
    keepSupported(velocity, mesh, d.view(), s);
    EXPECT_TRUE(at(10, 15).valid());
    // 12 mm from the nearest point, beyond the fits' 10 mm.
    EXPECT_FALSE(at(30, 15).valid());

    std::vector<Velocity> speeds{{3.9, {1, 0, 0}}, {4.1, {1, 0, 0}}, {60.0, {0, 1, 0}}};
    keepPhysical(speeds, s.maxSpeed);
    EXPECT_TRUE(speeds[0].valid());
    EXPECT_FALSE(speeds[1].valid());
    EXPECT_FALSE(speeds[2].valid());
    EXPECT_TRUE(std::isnan(speeds[2].direction[1]));
}

} // namespace
