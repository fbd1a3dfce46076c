#include "maps/activationField.h"
#include "maps/mapFixtures.h"
#include "maps/outlierTest.h"

#include <cmath>
#include <gtest/gtest.h>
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

TEST(ActivationField, ReproducesALinearFieldExactlyFromPointsOffTheSurface) {
    const auto grid = flatGrid(16, 1.0f);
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

TEST(CycleTime, MapsAreReadAsPeriodicWhenTheirTimesFillMostOfTheCycle) {
    std::vector<double> focal;
    std::vector<double> reentry;
    for (int k = 0; k < 100; ++k) {
        focal.push_back(20.0 + k);
        reentry.push_back(2.2 * k);
    }
    EXPECT_FALSE(cycleTimeOf(focal, 300.0).periodic);
    const CycleTime c = cycleTimeOf(reentry, 220.0);
    EXPECT_TRUE(c.periodic);
    EXPECT_DOUBLE_EQ(c.difference(210.0, 5.0), 15.0);
    EXPECT_DOUBLE_EQ(c.difference(5.0, 210.0), -15.0);
    EXPECT_DOUBLE_EQ(c.wrap(-5.0), 215.0);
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
