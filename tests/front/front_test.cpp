#include "core/geometry.h"
#include "core/numeric.h"
#include "denseScans.h"
#include "front/front.h"
#include "frontFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <omp.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace front_fixtures;

namespace {

// A front whose edges and mesh times a test can set directly.
class ProbeFront : public Front {
public:
    using Front::addEdge;
    using Front::Front;
    void setAt(int i, float t) { meshTimes[static_cast<std::size_t>(i)] = t; }
    void setSpeed(int i, float value, float weight) {
        speed[i][0] = value;
        speed[i][1] = weight;
    }
};

std::vector<int> toVector(std::span<const int> s) {
    return {s.begin(), s.end()};
}
std::vector<float> toVector(std::span<const float> s) {
    return {s.begin(), s.end()};
}

std::vector<int> chainOf(const Chain& chain) {
    std::vector<int> out;
    for (const int key : chain) {
        if (key == -1) {
            break;
        }
        out.push_back(key);
    }
    return out;
}

} // namespace

TEST(Front, mapsEveryMeasuredPointToItsNearestMeshPointWithinTheBound) {
    const Array2D<float> mesh = line({0, 10, 20});
    // Two points share mesh point 1; one lies exactly 1000 from the mesh, one just inside.
    const Array2D<float> measured = line({9, 11, 1020, 1019.5f});
    ProbeFront front(4, 3, 200);
    front.init(mesh, std::vector<float>{1, 2, 3, 4});
    front.mapToMesh(measured);

    const std::vector<int> measuredToMesh{1, 1, 0, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(front.getMeasuredToMesh(i), measuredToMesh[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(front.getMeshToMeasured(0), 2);
    EXPECT_EQ(front.getMeshToMeasured(1), 1);
    EXPECT_EQ(front.getMeshToMeasured(2), 3);

    // An edge between the two points that share a mesh point sets no time and gives four
    // self-arrows.
    front.addEdge(0, 1, 200.0f);
    front.padAT();
    EXPECT_EQ(front.getMeshTime(1), -1.0f);
    front.layArrows();
    EXPECT_EQ(toVector(front.getArrows(1)), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(toVector(front.getArrowWeights(1)), (std::vector<float>{200, 200, 200, 200}));
}

TEST(Front, findUniformPathsHalvesTheSegmentWithinTheChainBound) {
    struct Case {
        std::string name;
        Array2D<float> mesh;
        std::vector<float> times;
        int k1, k2;
        std::vector<int> chain;
    };
    const std::vector<Case> cases = {
        {"no point near the midpoint", line({0, 20}), {1, 2}, 0, 1, {0}},
        {"a point exactly 5 from the midpoint",
         points({{0, 0, 0}, {20, 0, 0}, {10, 5, 0}}),
         {1, 2, 3},
         0,
         1,
         {0}},
        {"a point just within 5 of the midpoint",
         points({{0, 0, 0}, {20, 0, 0}, {10, 4.9f, 0}}),
         {1, 2, 3},
         0,
         1,
         {0, 2, 1}},
        {"a scar point at the midpoint", line({0, 4, 8}), {1, noTime, 3}, 0, 2, {0}},
        {"a scar end", line({0, 4, 8}), {noTime, 2, 3}, 0, 2, {0}},
        {"ties go to the lower index", line({0, 4, 8}), {1, 2, 3}, 0, 2, {0, 1, 2}},
        {"a dense line gives all nine points",
         line({0, 1, 2, 3, 4, 5, 6, 7, 8}),
         {1, 1, 1, 1, 1, 1, 1, 1, 1},
         0,
         8,
         {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"a -1 end", line({0, 4, 8}), {1, 2, 3}, 0, -1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeFront front(0, c.mesh.rows(), 200);
        front.init(c.mesh, std::span<const float>());
        for (int i = 0; i < c.mesh.rows(); ++i) {
            front.setAt(i, c.times[static_cast<std::size_t>(i)]);
        }
        const Chain chain = front.findUniformPaths(c.k1, c.k2);
        EXPECT_EQ(chainOf(chain), c.chain);
        EXPECT_EQ(chain[chainLength - 1], -1);
    }
}

TEST(Front, padATInterpolatesAlongTheChainAndWrapsByThePeriod) {
    struct Case {
        std::string name;
        float at1, at2;
        float middle, end, speed;
    };
    // Mesh points at 0, 4, 8: the chain 0, 1, 2 of two segments of 4.
    const std::vector<Case> cases = {
        {"the successor folds forward and the middle wraps to 0", 90, 10, 0, 10, 4.0f / 10.0f},
        {"a negative time keeps its sign", -50, -10, -30, -10, 4.0f / 20.0f},
        {"each point builds on the truncated time before it", 10.7f, 20, 15, 19,
         4.0f / (0.5f * (20 - 10.7f))},
    };
    const Array2D<float> mesh = line({0, 4, 8});
    const Array2D<float> measured = line({0, 8});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeFront front(2, 3, 100);
        front.init(mesh, std::vector<float>{c.at1, c.at2});
        front.mapToMesh(measured);
        front.addEdge(0, 1, 100.0f);
        front.padAT();
        EXPECT_FLOAT_EQ(front.getMeshTime(0), c.at1);
        EXPECT_EQ(front.getMeshTime(1), c.middle);
        EXPECT_EQ(front.getMeshTime(2), c.end);
        EXPECT_FLOAT_EQ(front.getSpeed(1)[0], c.speed);
        EXPECT_FLOAT_EQ(front.getSpeed(2)[0], c.speed);
        EXPECT_EQ(front.getSpeed(1)[1], 100.0f);
    }
}

TEST(Front, padATLetsAnEdgeClaimAChainPointOnlyFromAWeakerEdge) {
    // Measured points 0 and 2 sit on mesh point 0, point 1 on mesh point 2; the edges 0->1 and
    // 2->1 run along the same chain and the second one decides by weight.
    const Array2D<float> mesh = line({0, 4, 8});
    const Array2D<float> measured = line({0, 8, 0});
    struct Case {
        std::string name;
        float first, second;
        float middle, middleWeight;
    };
    const std::vector<Case> singleMap = {
        {"a graph edge does not overwrite a loop", 50, 100, 20, 50},
        {"a loop overwrites a graph edge", 100, 50, 90, 50},
        {"of equal weights below the period the first keeps the point", 50, 50, 20, 50},
        {"a lower weight overwrites a higher one", 70, 50, 90, 50},
        {"graph edges overwrite each other", 100, 100, 90, 100},
    };
    for (const Case& c : singleMap) {
        SCOPED_TRACE("single map: " + c.name);
        ProbeFront front(3, 3, 100);
        front.init(mesh, std::vector<float>{10, 30, 50});
        front.mapToMesh(measured);
        front.addEdge(0, 1, c.first);
        front.addEdge(2, 1, c.second);
        front.padAT();
        EXPECT_EQ(front.getMeshTime(0), 50.0f);
        EXPECT_EQ(front.getMeshTime(1), c.middle);
        EXPECT_EQ(front.getMeshTime(2), 30.0f);
        EXPECT_EQ(front.getSpeed(1)[1], c.middleWeight);
    }

    // Time series: point 1's next activations are 30 and 300; no remainder is taken.
    Array2D<float> timeData(3, 2, noTime);
    timeData[1][0] = 30;
    timeData[1][1] = 300;
    const std::vector<Case> timeSeries = {
        {"a graph edge overwrites a graph edge", -1, -1, 175, -1},
        {"a graph edge overwrites a loop", 5, -1, 175, -1},
        {"a loop overwrites a graph edge", -1, 5, 175, 5},
        {"a loop of higher weight does not overwrite", 3, 5, 20, 3},
        {"a loop of lower weight overwrites", 5, 3, 175, 3},
    };
    for (const Case& c : timeSeries) {
        SCOPED_TRACE("time series: " + c.name);
        ProbeFront front(3, 3, -1);
        front.init(mesh, std::vector<float>{10, 30, 50});
        front.mapToMesh(measured);
        front.addEdge(0, 1, c.first);
        front.addEdge(2, 1, c.second);
        front.padAT(timeData);
        EXPECT_EQ(front.getMeshTime(1), c.middle);
        EXPECT_EQ(front.getSpeed(1)[1], c.middleWeight);
        EXPECT_EQ(front.getMeshTime(2), c.middle == 20 ? 30.0f : 300.0f);
    }
}

TEST(Front, padATWithoutALaterActivationSetsOnlyTheStartPoint) {
    const Array2D<float> mesh = line({0, 4, 8});
    const Array2D<float> measured = line({0, 8});
    Array2D<float> timeData(2, 2, noTime);
    timeData[1][0] = 5;
    timeData[1][1] = 8; // both before point 0's time 10
    ProbeFront front(2, 3, -1);
    front.init(mesh, std::vector<float>{10, 5});
    front.mapToMesh(measured);
    front.addEdge(0, 1, -1.0f);
    front.padAT(timeData);
    EXPECT_EQ(front.getMeshTime(0), 10.0f);
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(front.getMeshTime(i), -1.0f);
        EXPECT_EQ(front.getSpeed(i)[0], 0.0f);
        EXPECT_EQ(front.getSpeed(i)[1], -1.0f);
    }
}

TEST(Front, fillMeshFillsFromTheNearestAssignedPointInOnePass) {
    struct Case {
        std::string name;
        Array2D<float> mesh;
        std::vector<float> times;
        float padDistance;
        std::vector<float> filled;
    };
    const std::vector<Case> cases = {
        {"a source exactly padDistance away", line({0, 10}), {5, -1}, 10, {5, -1}},
        {"a source just inside padDistance", line({0, 9.5f}), {5, -1}, 10, {5, 5}},
        {"scar and unassigned points are no sources",
         line({0, 1, 2}),
         {noTime, -1, -1},
         10,
         {noTime, -1, -1}},
        {"points filled in the pass are no sources", line({0, 6, 12}), {5, -1, -1}, 10, {5, 5, -1}},
        {"of two equally near sources the lower index", line({0, 4, 8}), {5, -1, 7}, 10, {5, 5, 7}},
        {"the nearer source wins over the lower index", line({0, 5, 8}), {5, -1, 7}, 10, {5, 7, 7}},
        {"a padDistance above 500", line({0, 550}), {5, -1}, 600, {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.mesh.rows();
        ProbeFront front(0, n, 200);
        front.init(c.mesh, std::span<const float>());
        for (int i = 0; i < n; ++i) {
            front.setAt(i, c.times[static_cast<std::size_t>(i)]);
            front.setSpeed(i, 0.1f * static_cast<float>(i + 1), 200);
        }
        front.fillMesh(c.padDistance);
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(sameValue(front.getMeshTime(i), c.filled[static_cast<std::size_t>(i)]))
                << front.getMeshTime(i);
            if (c.times[static_cast<std::size_t>(i)] == -1 &&
                c.filled[static_cast<std::size_t>(i)] != -1) {
                // The speed comes from the source of the time.
                const float expected = c.filled[static_cast<std::size_t>(i)] == 5 ? 0.1f : 0.3f;
                EXPECT_FLOAT_EQ(front.getSpeed(i)[0], expected);
            }
        }
    }
}

TEST(Front, fillMeshEqualsTheIndexOrderScanOfTheSources) {
    const int savedThreads = omp_get_max_threads();
    // A lattice cloud (equal distances, points exactly at padDistance) with few or many sources
    // among unassigned and scar points.
    const int n = 1500;
    const Array2D<float> mesh = latticeCloud(n, 20.0f, 0.5f, 4u);
    for (const unsigned sourceEvery : {2u, 30u}) {
        for (const float padDistance : {1.5f, 4.0f}) {
            // On one thread and on several, the points side by side.
            const int threads = sourceEvery == 2u ? 4 : 1;
            SCOPED_TRACE(testing::Message()
                         << sourceEvery << " " << padDistance << ", " << threads << " threads");
            omp_set_num_threads(threads);
            std::mt19937 engine(sourceEvery);
            ProbeFront front(0, n, 200);
            front.init(mesh, std::span<const float>());
            std::vector<float> times(static_cast<std::size_t>(n), -1.0f);
            for (int i = 0; i < n; ++i) {
                const auto draw = engine() % sourceEvery;
                float& t = times[static_cast<std::size_t>(i)];
                t = draw == 0 ? static_cast<float>(i) : engine() % 9u == 0 ? noTime : -1.0f;
                front.setAt(i, t);
                front.setSpeed(i, static_cast<float>(i) + 0.5f, 200);
            }
            front.fillMesh(padDistance);
            for (int i = 0; i < n; ++i) {
                const float t = times[static_cast<std::size_t>(i)];
                int source = -1;
                float best = padDistance;
                for (int j = 0; j < n && t == -1.0f; ++j) {
                    const float tj = times[static_cast<std::size_t>(j)];
                    const float d = euclideanDistance(mesh[i], mesh[j]);
                    if (tj != -1.0f && !std::isnan(tj) && d < best) {
                        best = d;
                        source = j;
                    }
                }
                const float expected = source == -1 ? t : times[static_cast<std::size_t>(source)];
                ASSERT_TRUE(sameValue(front.getMeshTime(i), expected)) << "point " << i;
                ASSERT_EQ(front.getSpeed(i)[0],
                          static_cast<float>(source == -1 ? i : source) + 0.5f)
                    << "point " << i;
            }
        }
    }
    omp_set_num_threads(savedThreads);
}

TEST(Front, fillList4LaysFourArrowsThroughTheMidpoints) {
    struct Case {
        std::string name;
        Array2D<float> mesh;
        int k2;
        std::vector<std::vector<int>> arrows;
    };
    const std::vector<Case> cases = {
        {"a dense line",
         line({0, 1, 2, 3, 4, 5, 6, 7, 8}),
         8,
         {{2}, {}, {4}, {}, {6}, {}, {8}, {}, {}}},
        {"ties to the lower index, self-arrows kept", line({0, 4, 8}), 2, {{0, 1}, {1, 2}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Array2D<float> measured = line({0, c.mesh[c.k2][0]});
        ProbeFront front(2, c.mesh.rows(), 200);
        front.init(c.mesh, std::vector<float>{1, 2});
        front.mapToMesh(measured);
        front.addEdge(0, 1, 7.5f);
        front.layArrows();
        for (int i = 0; i < c.mesh.rows(); ++i) {
            SCOPED_TRACE(i);
            const std::vector<int>& expected = c.arrows[static_cast<std::size_t>(i)];
            EXPECT_EQ(toVector(front.getArrows(i)), expected);
            EXPECT_EQ(toVector(front.getArrowWeights(i)),
                      std::vector<float>(expected.size(), 7.5f));
        }
    }
}

TEST(Front, resetClearsEdgesAndArrowsButKeepsTimesSpeedsAndDirections) {
    const Array2D<float> mesh = line({0, 4, 8});
    const Array2D<float> measured = line({0, 8});
    ProbeFront front(2, 3, 100);
    front.init(mesh, std::vector<float>{10, 30});
    front.mapToMesh(measured);
    front.addEdge(0, 1, 40.0f);
    front.padAT();
    front.layArrows();
    front.updateDirMesh(3, 4, 0, 1, 1);
    const std::vector<float> times(front.getMeshTimes().begin(), front.getMeshTimes().end());
    const Array2D<float> speeds = front.getSpeeds();
    const Array2D<float> directions = front.getDirMeshes();

    front.reset();
    EXPECT_TRUE(front.getSuccessors(0).empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(front.getArrows(i).empty()) << i;
    }
    EXPECT_EQ(std::vector<float>(front.getMeshTimes().begin(), front.getMeshTimes().end()), times);
    EXPECT_EQ(front.getSpeeds(), speeds);
    EXPECT_EQ(front.getDirMeshes(), directions);
    EXPECT_EQ(times, (std::vector<float>{10, 20, 30}));
    EXPECT_EQ(speeds[1][1], 40.0f);
}

TEST(Front, updateDirMeshDividesByTheCountUnlessItIsZero) {
    struct Case {
        int k;
        Vec3 direction;
        float length;
    };
    const std::vector<Case> cases = {
        {0, {3, 4, 0}, 0},
        {1, {3, 4, 0}, 5},
        {2, {1.5f, 2, 0}, 2.5f},
    };
    const Array2D<float> mesh = line({0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        ProbeFront front(0, 1, 200);
        front.init(mesh, std::span<const float>());
        front.setAt(0, 42);
        front.updateDirMesh(3, 4, 0, c.k, 0);
        const float* record = front.getDirMesh(0);
        EXPECT_EQ(Vec3({record[0], record[1], record[2]}), c.direction);
        EXPECT_EQ(record[3], c.length);
        EXPECT_EQ(record[4], 42.0f);
        EXPECT_EQ(record[5], 0.0f);
    }
}

TEST(Front, indexedQueriesEqualLinearScans) {
    // A lattice cloud has many exactly equal distances, duplicates included, so every tie-break
    // is exercised.
    const int n = 300;
    const Array2D<float> mesh = latticeCloud(n, 40, 2, 7u);
    ProbeFront front(0, n, 200);
    front.init(mesh, std::span<const float>());
    std::vector<float> times(static_cast<std::size_t>(n));
    std::mt19937 engine(11u);
    for (int i = 0; i < n; ++i) {
        const std::mt19937::result_type kind = engine() % 5;
        times[static_cast<std::size_t>(i)] =
            kind == 0 ? noTime : (kind < 3 ? -1.0f : static_cast<float>(i));
        front.setAt(i, times[static_cast<std::size_t>(i)]);
        front.setSpeed(i, static_cast<float>(i) * 0.5f, 200);
    }

    std::vector<std::pair<int, int>> pairs;
    for (int trial = 0; trial < 3000; ++trial) {
        pairs.emplace_back(static_cast<int>(engine() % n), static_cast<int>(engine() % n));
    }
    for (const auto& [k1, k2] : pairs) {
        SCOPED_TRACE(std::to_string(k1) + " " + std::to_string(k2));
        ASSERT_EQ(front.findFrontKey(k1, k2), dense_scan::nearestToMidpoint(k1, k2, mesh, n));
        ASSERT_EQ(front.getMinValueFront(k1, k2),
                  dense_scan::getMinValue(k1, k2, mesh, times.data(), n));
    }

    const float radii[] = {0, 2, 2.82842708f, 4, 4.5f, 6, 15};
    std::vector<int> indexed;
    for (int trial = 0; trial < 400; ++trial) {
        // Query points on the lattice, on its half steps and off it.
        const float scale = trial % 3 == 0 ? 2.0f : (trial % 3 == 1 ? 1.0f : 0.37f);
        const Vec3 q{static_cast<float>(engine() % 42) * scale * 0.5f,
                     static_cast<float>(engine() % 42) * scale * 0.5f,
                     static_cast<float>(engine() % 42) * scale * 0.5f};
        SCOPED_TRACE(trial);
        ASSERT_EQ(front.findClosestMeshKey(q.data()), dense_scan::nearestPoint(q.data(), mesh, n));
        for (const float radius : radii) {
            for (const bool inclusive : {false, true}) {
                std::vector<int> scanned;
                for (int i = 0; i < n; ++i) {
                    const float d = euclideanDistance(q.data(), mesh[i]);
                    if (inclusive ? d <= radius : d < radius) {
                        scanned.push_back(i);
                    }
                }
                front.meshPointsWithin(q.data(), radius, inclusive, indexed);
                ASSERT_EQ(indexed, scanned) << radius << " " << inclusive;
            }
        }
        const int key = static_cast<int>(engine() % n);
        const Vec3 axis[] = {{1, 0, 0}, {0, 1, 0}, {0.6f, 0.8f, 0}, q};
        for (const Vec3& normal : axis) {
            ASSERT_EQ(front.findNormalMeshKey(normal.data(), key),
                      dense_scan::findNormalKey(mesh, normal.data(), key, n));
        }
    }

    // Filling: the nearest assigned point, scanned in index order from a best distance of 500.
    const float padDistance = 4.5f;
    std::vector<float> filled = times;
    std::vector<float> speeds(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        speeds[static_cast<std::size_t>(i)] = static_cast<float>(i) * 0.5f;
    }
    for (int i = 0; i < n; ++i) {
        if (times[static_cast<std::size_t>(i)] != -1.0f) {
            continue;
        }
        float best = 500.0f;
        int source = -1;
        for (int j = 0; j < n; ++j) {
            const float t = times[static_cast<std::size_t>(j)];
            const float d = euclideanDistance(mesh[i], mesh[j]);
            if (t != -1.0f && !std::isnan(t) && d < best) {
                best = d;
                source = j;
            }
        }
        if (padDistance > best) {
            filled[static_cast<std::size_t>(i)] = times[static_cast<std::size_t>(source)];
            speeds[static_cast<std::size_t>(i)] = speeds[static_cast<std::size_t>(source)];
        }
    }
    front.fillMesh(padDistance);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(sameValue(front.getMeshTime(i), filled[static_cast<std::size_t>(i)]));
        ASSERT_EQ(front.getSpeed(i)[0], speeds[static_cast<std::size_t>(i)]);
    }
}
