#include "core/geometry.h"
#include "core/neighbourGather.h"
#include "core/spatialGrid.h"
#include "core/subsetGrid.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <omp.h>
#include <random>
#include <span>
#include <vector>

namespace {

// Coordinates from raw engine output, so the cloud is the same with every standard library.
Array2D<float> randomCloud(int n, std::uint32_t seed, float extent, float grain) {
    std::mt19937 engine(seed);
    Array2D<float> points(n, 3, 0.0f);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            // Snapping to a grain makes exact ties and exact boundary distances common.
            const auto step =
                static_cast<float>(engine() % static_cast<std::uint32_t>(extent / grain));
            points[i][k] = step * grain;
        }
    }
    return points;
}

std::vector<int> linearWithin(const Array2D<float>& points, const float* q, float radius,
                              bool inclusive) {
    std::vector<int> found;
    for (int i = 0; i < points.rows(); ++i) {
        const float d = euclideanDistance(q, points[i]);
        if (inclusive ? d <= radius : d < radius) {
            found.push_back(i);
        }
    }
    return found;
}

template <typename Accept>
int linearNearest(const Array2D<float>& points, const float* q, float bound, Accept accept) {
    float best = bound;
    int index = -1;
    for (int i = 0; i < points.rows(); ++i) {
        const float d = euclideanDistance(q, points[i]);
        if (d < best && accept(i)) {
            best = d;
            index = i;
        }
    }
    return index;
}

TEST(SpatialGrid, answersExactlyAsLinearScans) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const Array2D<float> points = randomCloud(400, seed, 40.0f, 0.5f);
        const Array2D<float> queries = randomCloud(150, seed + 100, 50.0f, 0.5f);
        for (float cell : {0.5f, 3.0f, 10.0f}) {
            const SpatialGrid grid(points, points.rows(), cell);
            std::vector<int> found;
            for (int qi = 0; qi < queries.rows(); ++qi) {
                const float* q = queries[qi];
                for (float radius : {0.0f, 1.0f, 2.5f, 5.0f, 12.0f}) {
                    for (bool inclusive : {true, false}) {
                        grid.withinRadius(q, radius, inclusive, found);
                        ASSERT_EQ(found, linearWithin(points, q, radius, inclusive))
                            << "query " << qi << " radius " << radius;
                    }
                }
                // A bound of 0 or a tiny one finds nothing, even on a point.
                for (float bound : {0.0f, 1e-35f, 0.5f, 4.0f, 1000.0f}) {
                    ASSERT_EQ(grid.nearest(q, bound),
                              linearNearest(points, q, bound, [](int) { return true; }));
                    const auto odd = [](int i) { return i % 2 == 1; };
                    ASSERT_EQ(grid.nearest(q, bound, odd), linearNearest(points, q, bound, odd));
                }
            }
        }
    }
}

TEST(SpatialGrid, aSubsetGridAnswersAsTheFullScanOfItsMembers) {
    // Sparse and dense members on a lattice (ties and points exactly at the radius), answered in
    // the numbers of the whole set: the nearest member with the tie to the lowest number, and
    // the members within a radius in ascending order.
    const Array2D<float> points = randomCloud(500, 7u, 30.0f, 0.5f);
    const Array2D<float> queries = randomCloud(120, 8u, 34.0f, 0.5f);
    for (const int every : {1, 3, 40}) {
        SCOPED_TRACE(every);
        const auto member = [every](int i) { return (i * 7) % every == 0; };
        const SubsetGrid subset(points, points.rows(), 2.5f, member);
        std::vector<int> found;
        std::vector<int> visited;
        for (int qi = 0; qi < queries.rows(); ++qi) {
            const float* q = queries[qi];
            for (const float bound : {0.0f, 1.0f, 3.0f, 1000.0f}) {
                ASSERT_EQ(subset.nearest(q, bound), linearNearest(points, q, bound, member))
                    << qi << " " << bound;
            }
            for (const float radius : {1.0f, 2.5f, 6.0f}) {
                std::vector<int> expected;
                for (const int i : linearWithin(points, q, radius, false)) {
                    if (member(i)) {
                        expected.push_back(i);
                    }
                }
                subset.withinRadius(q, radius, false, found);
                ASSERT_EQ(found, expected) << qi << " " << radius;
                visited.clear();
                subset.visitWithinRadius(q, radius, false, [&](int i) {
                    visited.push_back(i);
                    return true;
                });
                std::sort(visited.begin(), visited.end());
                ASSERT_EQ(visited, expected) << qi << " " << radius;
            }
        }
    }
}

TEST(SpatialGrid, eachTargetGathersItsSourcesWithinTheRadiusInAscendingOrder) {
    // Targets and sources are overlapping parts of a lattice (ties and points exactly at the
    // radius), gathered cell by cell on one thread and on several: every target once, with the
    // sources of a full scan in index order.
    const int savedThreads = omp_get_max_threads();
    const Array2D<float> points = randomCloud(700, 9u, 30.0f, 0.5f);
    const int n = points.rows();
    for (const int every : {1, 2, 25}) {
        const auto isTarget = [](int i) { return i % 3 != 0; };
        const auto isSource = [every](int i) { return (i * 7) % every == 0; };
        const SubsetGrid targets(points, n, 2.5f, isTarget);
        const SubsetGrid sources(points, n, 2.5f, isSource);
        for (const float radius : {1.0f, 2.5f, 6.0f}) {
            for (const int threads : {1, 4}) {
                SCOPED_TRACE(testing::Message()
                             << every << " " << radius << ", " << threads << " threads");
                omp_set_num_threads(threads);
                std::vector<std::vector<int>> gathered(static_cast<std::size_t>(n));
                std::vector<int> calls(static_cast<std::size_t>(n), 0);
                forEachTargetWithSources(
                    points, targets, sources, radius, [&](int i, std::span<const int> around) {
                        ++calls[static_cast<std::size_t>(i)];
                        gathered[static_cast<std::size_t>(i)].assign(around.begin(), around.end());
                    });
                for (int i = 0; i < n; ++i) {
                    ASSERT_EQ(calls[static_cast<std::size_t>(i)], isTarget(i) ? 1 : 0) << i;
                    std::vector<int> expected;
                    for (int q = 0; q < n && isTarget(i); ++q) {
                        if (isSource(q) && euclideanDistance(points[i], points[q]) < radius) {
                            expected.push_back(q);
                        }
                    }
                    ASSERT_EQ(gathered[static_cast<std::size_t>(i)], expected) << i;
                }
            }
        }
    }
    omp_set_num_threads(savedThreads);
}

TEST(SpatialGrid, nonFinitePointsAreNeverFound) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Array2D<float> points(4, 3, 0.0f);
    points[0][0] = nan;
    points[1][1] = inf;
    points[3][2] = 1e30f;
    const SpatialGrid grid(points, 4, 1.0f);
    std::vector<int> found;
    const float origin[] = {0, 0, 0};
    grid.withinRadius(origin, 5.0f, true, found);
    EXPECT_EQ(found, std::vector<int>{2});
    EXPECT_EQ(grid.nearest(origin, 1000.0f), 2);
    const float far[] = {0, 0, 1e30f};
    EXPECT_EQ(grid.nearest(far, 1.0f), 3);
    const float nanQuery[] = {nan, 0, 0};
    EXPECT_EQ(grid.nearest(nanQuery, 1000.0f), -1);
    grid.withinRadius(nanQuery, 5.0f, true, found);
    EXPECT_TRUE(found.empty());

    const Array2D<float> none(0, 3, 0.0f);
    const SpatialGrid empty(none, 0, 1.0f);
    EXPECT_EQ(empty.nearest(origin, 1000.0f), -1);
}

} // namespace
