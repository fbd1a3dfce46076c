#include "detect/cyclePath.h"

#include <gtest/gtest.h>
#include <map>
#include <utility>
#include <vector>

namespace {

// Distances of a few node pairs; every other pair reads 0.
struct PairDistances {
    std::map<std::pair<int, int>, float> d;
    float getDistance(int i, int j) const {
        const auto it = d.find({i, j});
        return it == d.end() ? 0.0f : it->second;
    }
};

} // namespace

TEST(CyclePath, cycleFromParentLinks) {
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
