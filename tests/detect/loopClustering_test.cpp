#include "detect/loopClustering.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

Loop loopAt(float x, float y, float length, int firstNode) {
    const int cycle[3] = {firstNode, firstNode + 1, firstNode + 2};
    const float phases[3] = {0.0f, 50.0f, 200.0f};
    return Loop(3, length, cycle, {0.1f, 0.1f, 1.0f}, {x, y, 0.0f}, phases);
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

TEST(LoopClustering, clusterLoopsKeepsTheShortestLoopOfEachCluster) {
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

TEST(LoopClustering, clusterLoopsReadsOnlyTheCountedLoops) {
    // The fourth loop would join the third into a cluster if it were read.
    const std::vector<Loop> loops{loopAt(0, 0, 30, 10), loopAt(1, 0, 20, 20), loopAt(40, 0, 5, 30),
                                  loopAt(41, 0, 5, 40)};
    EXPECT_EQ(listed(clusterLoops(loops, 3, 4)), (std::vector<int>{20}));
}
