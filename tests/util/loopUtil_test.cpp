#include "util/loopUtil.h"

#include <gtest/gtest.h>
#include <map>
#include <utility>

namespace {

// Distances of a few node pairs; every other pair reads 0.
struct PairDistances {
    std::map<std::pair<int, int>, float> d;
    float getDistance(int i, int j) const {
        const auto it = d.find({i, j});
        return it == d.end() ? 0.0f : it->second;
    }
};

Loop loopAt(float x, float y, float length, int firstNode) {
    const int cycle[3] = {firstNode, firstNode + 1, firstNode + 2};
    const float phases[3] = {0.0f, 50.0f, 200.0f};
    return Loop(10, 3, length, cycle, {0.1f, 0.1f, 1.0f}, {x, y, 0.0f}, phases);
}

// The first nodes of the records up to the empty record that ends the list.
std::vector<int> listed(const std::vector<Loop>& loops) {
    std::vector<int> firstNodes;
    for (const Loop& l : loops) {
        if (isEndOfLoops(l)) {
            break;
        }
        firstNodes.push_back(l.getNode(0));
    }
    return firstNodes;
}

} // namespace

TEST(LoopUtil, cycleFromParentLinks) {
    const std::vector<int> parent{-1, -1, 0, 2};
    EXPECT_EQ(getSize(3, 0, parent), 3);
    const std::vector<int> cycle = setCycle(3, 0, parent, 3);
    EXPECT_EQ(cycle, (std::vector<int>{0, 2, 3}));
    // A direct edge gives the smallest cycle the search proposes.
    EXPECT_EQ(getSize(2, 0, parent), 2);

    PairDistances distances;
    distances.d = {{{0, 2}, 1.5f}, {{2, 3}, 2.25f}, {{3, 0}, 4.0f}, {{2, 0}, 100.0f}};
    EXPECT_EQ(getCycleLength(cycle.data(), 3, distances), 7.75f);
    EXPECT_EQ(getCycleLength(cycle.data(), 0, distances), 0.0f);
}

TEST(LoopUtil, clusterLoopsKeepsTheShortestLoopOfEachCluster) {
    // Loop centres on the x axis; the loop's first node names it.
    const struct {
        const char* name;
        std::vector<Loop> loops;
        int coreSep;
        std::vector<int> expected;
    } cases[] = {
        {"no loops", {}, 5, {}},
        {"two 2 apart, core_sep 5", {loopAt(0, 0, 30, 10), loopAt(2, 0, 20, 20)}, 5, {20}},
        {"two 2 apart, core_sep 4", {loopAt(0, 0, 30, 10), loopAt(2, 0, 20, 20)}, 4, {20}},
        {"two 2 apart, core_sep 3", {loopAt(0, 0, 30, 10), loopAt(2, 0, 20, 20)}, 3, {}},
        {"single loop", {loopAt(0, 0, 30, 10)}, 100, {}},
        {"core_sep 0", {loopAt(0, 0, 30, 10), loopAt(1, 0, 20, 20)}, 0, {}},
        {"chain A-B-C",
         {loopAt(0, 0, 30, 10), loopAt(2, 0, 40, 20), loopAt(4, 0, 25, 30)},
         4,
         {30}},
        {"equally short", {loopAt(0, 0, 30, 10), loopAt(1, 0, 30, 20)}, 4, {10}},
        {"two clusters and noise",
         {loopAt(50, 0, 9, 10), loopAt(0, 0, 30, 20), loopAt(25, 0, 1, 30), loopAt(0, 1, 12, 40),
          loopAt(51, 0, 8, 50)},
         4,
         {50, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Loop> result =
            clusterLoops(c.loops, static_cast<int>(c.loops.size()), c.coreSep);
        EXPECT_EQ(listed(result), c.expected);
        ASSERT_EQ(result.size(), c.expected.size() + 1);
        EXPECT_EQ(result.back().getSize(), -1);
        EXPECT_EQ(result.back().getVariance(), -1.0f);
    }
}

TEST(LoopUtil, clusterLoopsReadsOnlyTheCountedLoops) {
    // The fourth loop would join the third into a cluster if it were read.
    const std::vector<Loop> loops{loopAt(0, 0, 30, 10), loopAt(1, 0, 20, 20), loopAt(40, 0, 5, 30),
                                  loopAt(41, 0, 5, 40)};
    EXPECT_EQ(listed(clusterLoops(loops, 3, 4)), (std::vector<int>{20}));
}

TEST(LoopUtil, printResultsLogsThePointTable) {
    const std::vector<Point> points{Point(1.5f, -2.0f, 0.25f, 1), Point(3.0f, 0.0f, 0.0f, noise)};
    testing::internal::CaptureStdout();
    printResults(points, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[DEBUG] Number of points: 2\n x     y     z     cluster_id\n"
              "-----------------------------\n\n"
              "[DEBUG] 1.50 -2.00 0.25: 1\n\n"
              "[DEBUG] 3.00 0.00 0.00: -2\n\n");
}
