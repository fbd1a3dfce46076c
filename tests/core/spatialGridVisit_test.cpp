#include "candidateCheck.h"
#include "core/spatialGrid.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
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
                    const float d = euclideanDistance(q, points[i]);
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
    EXPECT_FALSE(grid.visitCandidates(points[0], 100.0f, [&](int, const float*) {
        ++visits;
        return false;
    }));
    EXPECT_EQ(visits, 2);

    const SpatialGrid empty(points, 0, 2.0f);
    EXPECT_TRUE(empty.visitWithinRadius(points[0], 100.0f, true, [&](int) {
        ++visits;
        return false;
    }));
    EXPECT_TRUE(empty.visitCandidates(points[0], 100.0f, [&](int, const float*) {
        ++visits;
        return false;
    }));
    EXPECT_EQ(visits, 2);
}

TEST(SpatialGridVisit, aheadVisitsEveryPointWithinTheRadiusThatLiesAhead) {
    // Every point within the radius whose float product direction . (p - q) comes out above 0
    // is visited (with its own coordinates), and so is every such place of the cells.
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
            if (euclideanDistance(q, p) < radius && product > 0.0f) {
                ahead.push_back(i);
            }
        }
        std::vector<int> visited;
        grid.visitWithinRadiusAhead(q, radius, false, direction,
                                    [&](int i, const float* p, std::size_t k) {
                                        EXPECT_EQ(grid.order()[k], i);
                                        EXPECT_EQ(p[0], points[i][0]);
                                        EXPECT_TRUE(euclideanDistance(q, points[i]) < radius);
                                        visited.push_back(i);
                                        return true;
                                    });
        // The cells, each once with its own places, ahead and (without a direction) in the ball.
        const auto pointsOfCells = [&](const float* along) {
            std::vector<int> inCells;
            std::vector<std::size_t> cells;
            grid.visitCellsAhead(q, radius, along,
                                 [&](std::size_t cell, std::size_t begin, std::size_t end) {
                                     EXPECT_LT(cell, grid.cellCount());
                                     EXPECT_EQ(begin, grid.cellBegin(cell));
                                     EXPECT_EQ(end, grid.cellEnd(cell));
                                     EXPECT_LT(begin, end);
                                     cells.push_back(cell);
                                     for (std::size_t k = begin; k < end; ++k) {
                                         inCells.push_back(grid.order()[k]);
                                     }
                                     return true;
                                 });
            std::sort(cells.begin(), cells.end());
            EXPECT_TRUE(std::adjacent_find(cells.begin(), cells.end()) == cells.end());
            std::sort(inCells.begin(), inCells.end());
            return inCells;
        };
        std::vector<int> ball;
        for (int i = 0; i < n; ++i) {
            if (euclideanDistance(q, points[i]) < radius) {
                ball.push_back(i);
            }
        }
        const std::vector<int> inCellsAhead = pointsOfCells(direction);
        const std::vector<int> inCellsOfBall = pointsOfCells(nullptr);
        std::sort(visited.begin(), visited.end());
        ASSERT_TRUE(std::includes(visited.begin(), visited.end(), ahead.begin(), ahead.end()))
            << trial;
        ASSERT_TRUE(
            std::includes(inCellsAhead.begin(), inCellsAhead.end(), ahead.begin(), ahead.end()))
            << trial;
        ASSERT_TRUE(
            std::includes(inCellsOfBall.begin(), inCellsOfBall.end(), ball.begin(), ball.end()))
            << trial;
    }
}

namespace {

// Checks one query against a scan (see checkCandidates), and that every point visited lies near
// the query: the visit reads only the cells that reach the ball. Returns the number visited.
std::size_t checkGridCandidates(const SpatialGrid& grid, const Array2D<float>& points, double cell,
                                const float* q, float limit, const CandidateTest& test) {
    const auto visit = [&grid](const float* at, float radius, const auto& visitor) {
        return grid.visitCandidates(at, radius, visitor);
    };
    const std::vector<bool> live(static_cast<std::size_t>(points.rows()), true);
    const std::vector<int> visited = checkCandidates(visit, points, live, q, limit, test);
    const float radius = test.radiusOf(limit);
    if (std::isfinite(radius)) {
        for (int i : visited) {
            const double d = euclideanDistance(q, points[i]);
            EXPECT_LE(d, static_cast<double>(radius) * 1.01 + 2.0 * std::sqrt(3.0) * cell)
                << test.name << " visits point " << i << " far from the query";
        }
    }
    return visited.size();
}

} // namespace

TEST(SpatialGridVisit, candidatesHoldEveryPointThatPassesTheCallersTest) {
    // A lattice of step 0.5 gives exact ties and points exactly at the radius; random points in
    // between, and points with a non-finite or a huge coordinate, which no finite test passes.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 engine(17u);
    Array2D<float> points(406, 3, 0.0f);
    for (int i = 0; i < 400; ++i) {
        for (int k = 0; k < 3; ++k) {
            points[i][k] = i % 2 == 0 ? static_cast<float>(engine() % 24u) * 0.5f
                                      : static_cast<float>(engine() % 1200000u) * 1e-5f;
        }
    }
    const float unusual[6][3] = {{nan, 1, 1}, {inf, 2, 2}, {-inf, 2, 2},
                                 {3, 3, inf}, {3, 3, 3},   {4, 4, 4}};
    for (int i = 0; i < 6; ++i) {
        std::copy(unusual[i], unusual[i] + 3, points[400 + i]);
    }
    for (const float cell : {1.0f, 2.5f}) {
        const SpatialGrid grid(points, points.rows(), cell);
        for (int trial = 0; trial < 150; ++trial) {
            // Queries on the lattice points themselves, on the half steps and off the lattice.
            float q[3];
            for (float& c : q) {
                c = trial % 3 == 2 ? static_cast<float>(engine() % 3000u) * 5e-3f - 1.0f
                                   : static_cast<float>(engine() % 26u) * 0.5f - 0.5f;
            }
            for (const CandidateTest& test : candidateTests) {
                for (const float limit : {0.0f, 1e-45f, 0.5f, 1.0f, 2.0f, 2.25f, 4.0f, 9.0f}) {
                    checkGridCandidates(grid, points, cell, q, limit, test);
                }
            }
        }
        // A query on a point finds it at radius 0; one that is not finite, or a radius that is
        // not a number >= 0, visits nothing; an infinite radius visits every finite point.
        const CandidateTest& within = candidateTests[0];
        EXPECT_GE(checkGridCandidates(grid, points, cell, unusual[4], 0.0f, within), 1u);
        for (const float* q : {unusual[0], unusual[1], unusual[3]}) {
            EXPECT_EQ(checkGridCandidates(grid, points, cell, q, 5.0f, within), 0u);
        }
        for (const float radius : {nan, -1.0f, -inf}) {
            EXPECT_EQ(checkGridCandidates(grid, points, cell, unusual[4], radius, within), 0u);
        }
        EXPECT_EQ(checkGridCandidates(grid, points, cell, unusual[4], inf, within), 402u);
    }
}

TEST(SpatialGridVisit, candidatesAtHugeCoordinates) {
    // Points a few float steps apart near 1e30 (a step there is about 7.6e22): distances are
    // whole numbers of steps, so radii of whole steps lie exactly on points.
    const float base = 1e30f;
    const float step = std::nextafter(base, 2e30f) - base;
    std::mt19937 engine(5u);
    Array2D<float> points(120, 3, 0.0f);
    for (int i = 0; i < points.rows(); ++i) {
        for (int k = 0; k < 3; ++k) {
            points[i][k] = base + static_cast<float>(engine() % 8u) * step;
        }
    }
    const SpatialGrid grid(points, points.rows(), step);
    for (int qi = 0; qi < points.rows(); qi += 7) {
        for (const CandidateTest& test : candidateTests) {
            for (const float steps : {0.0f, 1.0f, 2.0f, 3.0f}) {
                const float distance = steps * step;
                const float limit = test.radiusOf == rootRadius ? distance * distance : distance;
                checkGridCandidates(grid, points, step, points[qi], limit, test);
            }
        }
    }
}
