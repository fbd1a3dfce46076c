#include "core/spatialGrid.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Points on a coarse lattice, so that many lie at exactly the query radius.
Array2D<float> lattice(int n, unsigned seed) {
    std::mt19937 engine(seed);
    Array2D<float> out(n, 3, 0.0f);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            out[i][k] = static_cast<float>(engine() % 16u);
        }
    }
    return out;
}

} // namespace

TEST(SpatialGridVisit, visitsExactlyThePointsOfTheLinearScan) {
    const int n = 300;
    const Array2D<float> points = lattice(n, 21u);
    const SpatialGrid grid(points, n, 2.0f);
    std::mt19937 engine(4u);
    for (int trial = 0; trial < 200; ++trial) {
        const float q[3] = {static_cast<float>(engine() % 33u) * 0.5f,
                            static_cast<float>(engine() % 33u) * 0.5f,
                            static_cast<float>(engine() % 33u) * 0.5f};
        for (const float radius : {0.0f, 1.0f, 2.5f, 3.0f, 5.0f}) {
            for (const bool inclusive : {false, true}) {
                std::vector<int> scanned;
                for (int i = 0; i < n; ++i) {
                    const float d = getEuclidianDistance(q, points[i]);
                    if (inclusive ? d <= radius : d < radius) {
                        scanned.push_back(i);
                    }
                }
                std::vector<int> visited;
                EXPECT_TRUE(grid.visitWithinRadius(q, radius, inclusive, [&](int i) {
                    visited.push_back(i);
                    return true;
                }));
                std::sort(visited.begin(), visited.end());
                ASSERT_EQ(visited, scanned) << trial << " " << radius << " " << inclusive;
            }
        }
    }
}

TEST(SpatialGridVisit, stopsAtTheFirstRefusal) {
    const Array2D<float> points = lattice(50, 3u);
    const SpatialGrid grid(points, 50, 2.0f);
    int visits = 0;
    EXPECT_FALSE(grid.visitWithinRadius(points[0], 100.0f, true, [&](int) {
        ++visits;
        return false;
    }));
    EXPECT_EQ(visits, 1);

    const SpatialGrid empty(points, 0, 2.0f);
    EXPECT_TRUE(empty.visitWithinRadius(points[0], 100.0f, true, [&](int) {
        ++visits;
        return false;
    }));
    EXPECT_EQ(visits, 1);
}

TEST(SpatialGridVisit, aheadVisitsEveryPointWithinTheRadiusThatLiesAhead) {
    // Every point within the radius whose float product direction . (p - q) comes out above 0
    // is visited (with its own coordinates), and so is every such place of the runs.
    const int n = 300;
    const Array2D<float> points = lattice(n, 8u);
    const SpatialGrid grid(points, n, 2.0f);
    std::mt19937 engine(6u);
    for (int trial = 0; trial < 300; ++trial) {
        const float q[3] = {static_cast<float>(engine() % 33u) * 0.5f,
                            static_cast<float>(engine() % 33u) * 0.5f,
                            static_cast<float>(engine() % 33u) * 0.5f};
        // Directions along the axes, diagonal and oblique, of unit and of larger size.
        const float direction[3] = {static_cast<float>(engine() % 5u) - 2.0f,
                                    static_cast<float>(engine() % 5u) - 2.0f,
                                    (static_cast<float>(engine() % 7u) - 3.0f) * 0.7f};
        const float radius = static_cast<float>(engine() % 7u);
        std::vector<int> ahead;
        for (int i = 0; i < n; ++i) {
            const float* p = points[i];
            const float product = (direction[0] * (p[0] - q[0]) + direction[1] * (p[1] - q[1])) +
                                  direction[2] * (p[2] - q[2]);
            if (getEuclidianDistance(q, p) < radius && product > 0.0f) {
                ahead.push_back(i);
            }
        }
        std::vector<int> visited;
        grid.visitWithinRadiusAhead(q, radius, false, direction,
                                    [&](int i, const float* p, std::size_t k) {
                                        EXPECT_EQ(grid.order()[k], i);
                                        EXPECT_EQ(p[0], points[i][0]);
                                        EXPECT_TRUE(getEuclidianDistance(q, points[i]) < radius);
                                        visited.push_back(i);
                                        return true;
                                    });
        std::vector<int> inRuns;
        grid.visitRunsAhead(q, radius, direction, [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                inRuns.push_back(grid.order()[k]);
            }
        });
        std::sort(visited.begin(), visited.end());
        std::sort(inRuns.begin(), inRuns.end());
        ASSERT_TRUE(std::includes(visited.begin(), visited.end(), ahead.begin(), ahead.end()))
            << trial;
        ASSERT_TRUE(std::includes(inRuns.begin(), inRuns.end(), ahead.begin(), ahead.end()))
            << trial;
    }
}
