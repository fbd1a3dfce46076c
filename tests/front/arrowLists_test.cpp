#include "front/arrowLists.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<int> targetsOf(const ArrowLists& lists, int point) {
    const auto row = lists.targets(point);
    return {row.begin(), row.end()};
}

std::vector<float> weightsOf(const ArrowLists& lists, int point) {
    const auto row = lists.weights(point);
    return {row.begin(), row.end()};
}

TEST(ArrowLists, rowsKeepTheOrderOfTheAddsAcrossReadsAddsAndClears) {
    ArrowLists lists(4);
    // Adds to several points, interleaved: each row keeps its own order.
    lists.add(2, 7, 1.0f);
    lists.add(0, 5, 2.0f);
    lists.add(2, 3, 3.0f);
    lists.add(2, 7, 4.0f);
    EXPECT_EQ(targetsOf(lists, 2), (std::vector<int>{7, 3, 7}));
    EXPECT_EQ(weightsOf(lists, 2), (std::vector<float>{1.0f, 3.0f, 4.0f}));
    EXPECT_EQ(targetsOf(lists, 0), (std::vector<int>{5}));
    EXPECT_TRUE(targetsOf(lists, 1).empty());
    EXPECT_TRUE(targetsOf(lists, 3).empty());
    // An add after a read lands at the end of its row.
    lists.add(3, 1, 5.0f);
    lists.add(2, 0, 6.0f);
    EXPECT_EQ(targetsOf(lists, 2), (std::vector<int>{7, 3, 7, 0}));
    EXPECT_EQ(weightsOf(lists, 3), (std::vector<float>{5.0f}));
    lists.clear();
    for (int point = 0; point < 4; ++point) {
        EXPECT_TRUE(targetsOf(lists, point).empty()) << point;
        EXPECT_TRUE(weightsOf(lists, point).empty()) << point;
    }
    lists.add(1, 2, 7.0f);
    EXPECT_EQ(targetsOf(lists, 1), (std::vector<int>{2}));
}

} // namespace
