#include "maps/activationField.h"
#include "maps/mapFixtures.h"
#include "maps/outlierTest.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

namespace {

using map_fixtures::flatGrid;

// Points spread over the flat grid's square (side `side` mm), `height` mm above it.
std::vector<Point3> scattered(int count, double side, double height, unsigned seed) {
    std::mt19937 engine(seed);
    std::vector<Point3> points;
    for (int i = 0; i < count; ++i) {
        const double x = side * (static_cast<double>(engine() % 10000) / 10000.0);
        const double y = side * (static_cast<double>(engine() % 10000) / 10000.0);
        points.push_back({x, y, height});
    }
    return points;
}

struct Solved {
    ActivationField field;
    std::vector<SurfaceSample> samples;
};

Solved solve(const SurfaceMesh& mesh, const std::vector<Point3>& points,
             const std::vector<double>& times, const CycleTime& cycle, const FieldSettings& s) {
    const SurfaceProjector projector(mesh);
    Solved out;
    out.samples = projector.project(points);
    out.field = solveActivation(mesh, {points, out.samples, times}, cycle, s);
    return out;
}

// The flat grid with the diagonals of its corner squares (n - 1, 0) and (0, n - 1) turned, so
// that no corner lies in a single triangle: every vertex has three neighbours and the smoothness
// row that reproduces linear functions (a vertex with fewer keeps plain weights, and follows its
// neighbours rather than continuing them).
map_fixtures::FlatGrid gridWithoutTeeth(int n) {
    auto grid = flatGrid(n, 1.0f);
    for (const auto& [i, j] : {std::pair{n - 1, 0}, std::pair{0, n - 1}}) {
        const int a = j * (n + 1) + i;
        const auto square = static_cast<std::size_t>(2 * (j * n + i));
        grid.triangles[square] = {a, a + 1, a + n + 1};
        grid.triangles[square + 1] = {a + 1, a + n + 2, a + n + 1};
    }
    return grid;
}

TEST(ActivationField, ReproducesALinearFieldExactlyFromPointsOffTheSurface) {
    const auto grid = gridWithoutTeeth(16);
    const SurfaceMesh mesh = SurfaceMesh::fromTriangles(grid.coords, grid.triangles);
    const std::vector<Point3> points = scattered(60, 16.0, 2.0, 3);
    const auto plane = [](const Point3& p) { return 30.0 + 2.5 * p[0] - 1.25 * p[1]; };
    std::vector<double> times;
    for (const Point3& p : points) {
        times.push_back(plane(p));
    }
    const Solved solved = solve(mesh, points, times, {}, FieldSettings{});
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        EXPECT_NEAR(solved.field.times[static_cast<std::size_t>(v)], plane(mesh.point(v)), 1e-3)
            << "vertex " << v;
    }
    // Every point lies 2 mm above the plane: its projection is straight below it.
    for (const SurfaceSample& sample : solved.samples) {
        EXPECT_NEAR(sample.distance, 2.0, 1e-9);
    }
}

// A stiff system (a smoothness weight of 1e8 on a 40 mm grid held by 400 points) on which the
// conjugate gradients stop short of their tolerance is factorised directly: the plane of the
// data comes out where the data hold the field as exactly as from a well-conditioned solve.
TEST(ActivationField, AStiffSystemIsSolvedDirectlyWhenConjugateGradientsStopShort) {
    const auto grid = gridWithoutTeeth(40);
    const SurfaceMesh mesh = SurfaceMesh::fromTriangles(grid.coords, grid.triangles);
    const std::vector<Point3> points = scattered(400, 40.0, 1.0, 11);
    const auto plane = [](const Point3& p) { return 30.0 + 2.5 * p[0] - 1.25 * p[1]; };
    std::vector<double> times;
    for (const Point3& p : points) {
        times.push_back(plane(p));
    }
    FieldSettings s;
    s.smoothness = 1e8;
    const Solved solved = solve(mesh, points, times, {}, s);
    int held = 0;
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        if (solved.field.distance[static_cast<std::size_t>(v)] <= s.extrapolationReach) {
            EXPECT_NEAR(solved.field.times[static_cast<std::size_t>(v)], plane(mesh.point(v)), 1e-3)
                << "vertex " << v;
            ++held;
        }
    }
    EXPECT_GT(held, mesh.vertexCount() / 2);
}

TEST(ActivationField, DistanceIsToTheNearestMeasuredPointAndAPartWithoutDataHasNoTime) {
    // Two squares that share no edge; data only on the first.
    auto grid = flatGrid(4, 1.0f);
    const int n = grid.coords.rows();
    Array2D<float> coords(2 * n, 3, 0.0f);
    std::vector<MeshTriangle> triangles = grid.triangles;
    for (int v = 0; v < n; ++v) {
        for (int c = 0; c < 3; ++c) {
            coords(v, c) = grid.coords(v, c);
            coords(n + v, c) = grid.coords(v, c) + (c == 0 ? 10.0f : 0.0f);
        }
    }
    for (const MeshTriangle& t : grid.triangles) {
        triangles.push_back({t[0] + n, t[1] + n, t[2] + n});
    }
    const SurfaceMesh mesh = SurfaceMesh::fromTriangles(coords, triangles);
    const std::vector<Point3> points{{0, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    const Solved solved = solve(mesh, points, {5, 13, 9}, {}, FieldSettings{});
    EXPECT_NEAR(solved.field.distance[static_cast<std::size_t>(n - 1)], 0.0, 1e-9);
    // Vertex n lies at (10, 0, 0), nearest to the point (4, 4, 0).
    EXPECT_NEAR(solved.field.distance[static_cast<std::size_t>(n)], std::sqrt(52.0), 1e-9);
    EXPECT_TRUE(std::isfinite(solved.field.times[0]));
    EXPECT_TRUE(std::isnan(solved.field.times[static_cast<std::size_t>(n)]));
}

// A map with a line of block along x = 10.5: 0 ms plus 1 ms/mm on the left, 100 ms on the
// right.
double blockTime(const Point3& p) {
    return p[0] < 10.5 ? p[1] : 100.0 + p[1];
}

TEST(ActivationField, ALineOfBlockStaysSharpOnlyWhenItsEdgesAreCut) {
    const auto grid = flatGrid(20, 1.0f);
    const SurfaceMesh mesh = SurfaceMesh::fromTriangles(grid.coords, grid.triangles);
    std::vector<Point3> points;
    std::vector<double> times;
    for (double y = 1.0; y < 20.0; y += 2.0) {
        for (const double x : {1.0, 3.0, 5.0, 7.0, 9.0, 10.0, 11.0, 12.0, 14.0, 16.0, 18.0, 20.0}) {
            points.push_back({x, y, 0.0});
            times.push_back(blockTime(points.back()));
        }
    }
    FieldSettings s;
    const Solved cut = solve(mesh, points, times, {}, s);
    s.cutMs = 1000.0;
    const Solved smooth = solve(mesh, points, times, {}, s);
    EXPECT_GT(cut.field.cutEdges, 0);
    EXPECT_EQ(smooth.field.cutEdges, 0);
    double worstCut = 0.0;
    double worstSmooth = 0.0;
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        const double truth = blockTime(mesh.point(v));
        worstCut =
            std::max(worstCut, std::fabs(cut.field.times[static_cast<std::size_t>(v)] - truth));
        worstSmooth = std::max(worstSmooth,
                               std::fabs(smooth.field.times[static_cast<std::size_t>(v)] - truth));
    }
    EXPECT_LT(worstCut, 5.0);
    EXPECT_GT(worstSmooth, 20.0);
}

// Early meets late across a gap without points: the times fall towards the line on its left
// (10 ms at the line, 3 ms/mm) and rise from 200 ms on its right. The vertices beside the cut
// edges follow the data on their own side; continued across the gap, the falling side would go
// far below the earliest time measured.
TEST(ActivationField, TimesBesideALineOfBlockStayWithinTheMeasuredRange) {
    const auto grid = flatGrid(30, 1.0f);
    const SurfaceMesh mesh = SurfaceMesh::fromTriangles(grid.coords, grid.triangles);
    std::vector<Point3> points;
    std::vector<double> times;
    for (double y = 0.5; y < 30.0; y += 2.0) {
        for (double x = 0.5; x < 30.0; x += 2.0) {
            if (x < 13.0) {
                times.push_back(10.0 + 3.0 * (13.0 - x));
            } else if (x > 17.0) {
                times.push_back(200.0 + 3.0 * (x - 17.0));
            } else {
                continue;
            }
            points.push_back({x, y, 1.0});
        }
    }
    const Solved solved = solve(mesh, points, times, {}, FieldSettings{});
    ASSERT_GT(solved.field.cutEdges, 0);
    const auto [low, high] = std::minmax_element(times.begin(), times.end());
    // Along the line (the mesh's outer rim, past the last points, extrapolates on its own).
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        if (std::fabs(mesh.point(v)[0] - 15.0) > 4.0) {
            continue;
        }
        const double t = solved.field.times[static_cast<std::size_t>(v)];
        EXPECT_GE(t, *low - 1.0) << "vertex " << v;
        EXPECT_LE(t, *high + 1.0) << "vertex " << v;
    }
}

// A fold: sheet A (z = 0) and sheet B (z = 3) joined along x = 0 by a wall; every point lies
// just under A, early (0 ms) for x < 10 and late (100 ms) beyond. Seen through the fold, the
// late points also lie nearest B's vertices past x = 10, so B's edges above the change of time
// are cut and its far half is cut off from every point: it takes the time of the nearest data
// along the surface (round the fold, the early points), not of the points straight below it.
TEST(ActivationField, APartThatTheCutsSeparateFromTheDataTakesItsNearestDataAlongTheSurface) {
    const int nx = 20;
    const int ny = 6;
    // Vertex (i, j) of sheet `s`: sheet 0 is A, 1 the wall (x = 0, z = 1, 2), 2 is B.
    std::vector<std::array<float, 3>> xyz;
    std::vector<MeshTriangle> triangles;
    const auto id = [&](int column, int j) { return column * ny + j; };
    // Columns along the fold: A from x = 19 down to 0, the wall, then B from x = 0 to 19.
    std::vector<std::array<float, 2>> columns;
    for (int i = nx - 1; i >= 0; --i) {
        columns.push_back({static_cast<float>(i), 0.0f});
    }
    columns.push_back({0.0f, 1.0f});
    columns.push_back({0.0f, 2.0f});
    for (int i = 0; i < nx; ++i) {
        columns.push_back({static_cast<float>(i), 3.0f});
    }
    for (const auto& [x, z] : columns) {
        for (int j = 0; j < ny; ++j) {
            xyz.push_back({x, static_cast<float>(j), z});
        }
    }
    for (int c = 0; c + 1 < static_cast<int>(columns.size()); ++c) {
        for (int j = 0; j + 1 < ny; ++j) {
            triangles.push_back({id(c, j), id(c + 1, j), id(c + 1, j + 1)});
            triangles.push_back({id(c, j), id(c + 1, j + 1), id(c, j + 1)});
        }
    }
    Array2D<float> coords(static_cast<int>(xyz.size()), 3, 0.0f);
    for (int v = 0; v < coords.rows(); ++v) {
        for (int k = 0; k < 3; ++k) {
            coords(v, k) = xyz[static_cast<std::size_t>(v)][static_cast<std::size_t>(k)];
        }
    }
    const SurfaceMesh mesh = SurfaceMesh::fromTriangles(coords, triangles);
    std::vector<Point3> points;
    std::vector<double> times;
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; j += 2) {
            points.push_back({i + 0.5, j + 0.5, -0.5});
            times.push_back(i < 10 ? 0.0 : 100.0);
        }
    }
    const Solved solved = solve(mesh, points, times, {}, FieldSettings{});
    for (int i = 14; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            const auto v = static_cast<std::size_t>(id(nx + 2 + i, j));
            EXPECT_EQ(solved.field.times[v], 0.0) << "B at x = " << i << ", y = " << j;
        }
    }
}

// A point at 300 ms, 0.1 mm from a vertex that has a point of its own at 0 ms like every other
// vertex but one: the vertex without a point lies nearest that point, so the cuts isolate it,
// and only a tenth of the point's weight falls on it. It takes the point's time, not ten times
// the point's misfit.
TEST(ActivationField, AVertexHeldBySliverOfAPointTakesThePointsTime) {
    const auto grid = flatGrid(10, 1.0f);
    const SurfaceMesh mesh = SurfaceMesh::fromTriangles(grid.coords, grid.triangles);
    const int lone = 5 * 11 + 5;
    std::vector<Point3> points;
    std::vector<double> times;
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        if (v != lone) {
            points.push_back(mesh.point(v));
            times.push_back(0.0);
        }
    }
    // 0.1 mm from (6, 5) towards (5, 5).
    points.push_back({5.9, 5.0, 0.0});
    times.push_back(300.0);
    const Solved solved = solve(mesh, points, times, {}, FieldSettings{});
    EXPECT_NEAR(solved.samples.back().weights[0] + solved.samples.back().weights[1] +
                    solved.samples.back().weights[2],
                1.0, 1e-12);
    EXPECT_DOUBLE_EQ(solved.field.times[static_cast<std::size_t>(lone)], 300.0);
    for (const double t : solved.field.times) {
        EXPECT_GE(t, -1.0);
        EXPECT_LE(t, 301.0);
    }
}

TEST(ActivationField, PeriodicTimesKeepTheWrapLineOfTheCycleSharp) {
    const auto grid = flatGrid(20, 1.0f);
    const SurfaceMesh mesh = SurfaceMesh::fromTriangles(grid.coords, grid.triangles);
    const CycleTime cycle{true, 60.0, 0.0};
    // A plane wave at 0.5 mm/ms along x: the cycle wraps every 30 mm, at x = 15.
    const auto wave = [&](const Point3& p) { return cycle.wrap(30.0 + 2.0 * p[0]); };
    const std::vector<Point3> points = scattered(150, 20.0, 0.0, 5);
    std::vector<double> times;
    for (const Point3& p : points) {
        times.push_back(wave(p));
    }
    // No cut edges, so that only the phase keeps the wrap line, and light smoothing.
    FieldSettings s;
    s.cutMs = 1000.0;
    s.smoothness = 4.0;
    const Solved periodic = solve(mesh, points, times, cycle, s);
    const Solved plain = solve(mesh, points, times, {}, s);
    double worstPeriodic = 0.0;
    double worstPlain = 0.0;
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        const double truth = wave(mesh.point(v));
        const auto k = static_cast<std::size_t>(v);
        worstPeriodic =
            std::max(worstPeriodic, std::fabs(cycle.difference(truth, periodic.field.times[k])));
        worstPlain = std::max(worstPlain, std::fabs(cycle.difference(truth, plain.field.times[k])));
        EXPECT_GE(periodic.field.times[k], 0.0);
        EXPECT_LT(periodic.field.times[k], 60.0);
    }
    EXPECT_LT(worstPeriodic, 2.0);
    EXPECT_GT(worstPlain, 5.0);

    // Inside a parallel region the two channels are solved as tasks on different threads: the
    // same times to the bit.
    ActivationField inParallel;
#pragma omp parallel num_threads(4)
#pragma omp single
    inParallel = solveActivation(mesh, {points, periodic.samples, times}, cycle, s);
    EXPECT_EQ(inParallel.times, periodic.field.times);
}

// Points 2 mm apart on a flat annulus of 6 to 20 mm around the origin.
std::vector<Point3> annulus() {
    std::vector<Point3> points;
    for (double x = -20.0; x <= 20.0; x += 2.0) {
        for (double y = -20.0; y <= 20.0; y += 2.0) {
            const double r = std::hypot(x, y);
            if (r >= 6.0 && r <= 20.0) {
                points.push_back({x, y, 0.0});
            }
        }
    }
    return points;
}

// A map is periodic when its activation wraps: the earliest and latest times meet along a
// front of small circular steps and the phase turns around the hole. A single beat is plain at
// every cycle longer than its span, whatever share of the cycle its times take, and so is a beat
// whose early and late sides meet across a jump rather than a front.
TEST(CycleTime, MapsArePeriodicWhenTheirActivationWrapsAroundAnObstacle) {
    const std::vector<Point3> points = annulus();
    const auto timesOf = [&](const std::function<double(const Point3&)>& f) {
        std::vector<double> times;
        for (const Point3& p : points) {
            times.push_back(f(p));
        }
        return times;
    };
    const double pi = std::numbers::pi;
    const auto rotation = [&](double cl) {
        return timesOf([cl, pi](const Point3& p) {
            const double angle = std::atan2(p[1], p[0]);
            return cl * (angle < 0.0 ? angle + 2.0 * pi : angle) / (2.0 * pi);
        });
    };
    const auto noisy = [](std::vector<double> times) {
        std::mt19937 engine(7);
        for (double& t : times) {
            t += 6.0 * static_cast<double>(engine() % 1000) / 1000.0 - 3.0;
        }
        return times;
    };
    // Across the annulus from x = -20 at 0.15 mm/ms: 267 ms of span, as a focal beat.
    const std::vector<double> wave = timesOf([](const Point3& p) { return (p[0] + 20.0) / 0.15; });
    // The same beat with its left half annotated 250 ms earlier: early meets late at x = 0,
    // with steps of 40 to 250 ms or more between neighbours across the line.
    std::vector<double> seam = wave;
    for (std::size_t i = 0; i < points.size(); ++i) {
        seam[i] += points[i][0] < 0.0 ? 250.0 : 0.0;
    }
    const double span = 40.0 / 0.15;
    const struct {
        const char* name;
        std::vector<double> times;
        double cycleLength;
        bool periodic;
    } cases[] = {
        {"a rotation around the hole", rotation(220.0), 220.0, true},
        {"a rotation with 3 ms of noise", noisy(rotation(220.0)), 220.0, true},
        {"a beat at 1.05 times its span", wave, 1.05 * span, false},
        {"a beat at 1.5 times its span", wave, 1.5 * span, false},
        {"a beat at 5 times its span", wave, 5.0 * span, false},
        {"a beat whose early and late sides meet across a jump", seam, 1.05 * (span + 250.0),
         false},
        {"the same beat at the importer's cycle", seam, 540.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CycleTime cycle = cycleTimeOf(points, c.times, c.cycleLength);
        EXPECT_EQ(cycle.periodic, c.periodic);
        EXPECT_DOUBLE_EQ(cycle.offset, *std::min_element(c.times.begin(), c.times.end()));
    }
}

TEST(CycleTime, PeriodicDifferencesAndWrapsStayWithinTheCycle) {
    const CycleTime c{true, 220.0, 0.0};
    EXPECT_DOUBLE_EQ(c.difference(210.0, 5.0), 15.0);
    EXPECT_DOUBLE_EQ(c.difference(5.0, 210.0), -15.0);
    EXPECT_DOUBLE_EQ(c.wrap(-5.0), 215.0);
    const CycleTime plain{false, 220.0, 0.0};
    EXPECT_DOUBLE_EQ(plain.difference(210.0, 5.0), -205.0);
    EXPECT_DOUBLE_EQ(plain.wrap(-5.0), -5.0);
}

TEST(OutlierTest, FlagsAMisannotatedPointButNotThePointsBesideALineOfBlock) {
    std::vector<Point3> points;
    std::vector<double> times;
    for (int j = 0; j < 10; ++j) {
        for (int i = 0; i < 10; ++i) {
            points.push_back({2.0 * i, 2.0 * j, 0.0});
            times.push_back(blockTime({2.0 * i, 2.0 * j, 0.0}));
        }
    }
    // Point 22 at (4, 4) lies well inside the left half.
    times[22] += 60.0;
    const std::vector<char> outliers = findOutliers(points, times, {}, FieldSettings{});
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(outliers[i] != 0, i == 22) << "point " << i;
    }
}

} // namespace

namespace {

// The neighbour test reads the points within its own 10 mm, whatever radius the velocity fits
// are given: a radius of 1.5 mm for the fits leaves the misannotated point flagged.
TEST(OutlierTest, TheNeighbourTestKeepsItsRadiusWhateverTheVelocityFitsUse) {
    std::vector<Point3> points;
    std::vector<double> times;
    for (int j = 0; j < 10; ++j) {
        for (int i = 0; i < 10; ++i) {
            points.push_back({2.0 * i, 2.0 * j, 0.0});
            times.push_back(blockTime(points.back()));
        }
    }
    times[22] += 60.0;
    FieldSettings s;
    s.fitRadius = 1.5;
    const std::vector<char> outliers = findOutliers(points, times, {}, s);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(outliers[i] != 0, i == 22) << "point " << i;
    }
}

// A point 25 ms early beside a focus at 0.4 mm/ms: its neighbours within 10 mm differ among
// themselves by up to 25 ms, so the neighbour test spares it; the mesh times solved with it miss
// it by far more than they miss any other point, and the second test finds it.
TEST(OutlierTest, APointThatTheMeshTimesMissIsFoundByTheSecondTest) {
    const auto grid = flatGrid(30, 1.0f);
    const SurfaceMesh mesh = SurfaceMesh::fromTriangles(grid.coords, grid.triangles);
    const Point3 focus{15.0, 15.0, 0.0};
    std::vector<Point3> points;
    std::vector<double> times;
    for (double y = 1.0; y < 30.0; y += 2.0) {
        for (double x = 1.0; x < 30.0; x += 2.0) {
            points.push_back({x, y, 0.0});
            times.push_back(20.0 + norm(sub(points.back(), focus)) / 0.4);
        }
    }
    // (19, 19), 5.7 mm from the focus.
    const std::size_t early = 9 * 15 + 9;
    times[early] -= 25.0;
    const FieldSettings s;
    const std::vector<char> neighbours = findOutliers(points, times, {}, s);
    EXPECT_EQ(std::count(neighbours.begin(), neighbours.end(), 1), 0);
    const Solved solved = solve(mesh, points, times, {}, s);
    const std::vector<char> misfits = findMisfits(solved.field, solved.samples, times, {}, s);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(misfits[i] != 0, i == early) << "point " << i;
    }
}

} // namespace
