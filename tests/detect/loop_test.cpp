#include "detect/loop.h"

#include <gtest/gtest.h>
#include <vector>

TEST(Loop, emptyRecordEndsEveryList) {
    const Loop empty;
    EXPECT_EQ(empty.getSize(), -1);
    EXPECT_EQ(empty.getAmount(), 0);
    EXPECT_EQ(empty.getRange(), -1.0f);
    EXPECT_EQ(empty.getLength(), -1.0f);
    EXPECT_EQ(empty.getVariance(), -1.0f);
    EXPECT_EQ(empty.getIntervar(), -1.0f);
    EXPECT_TRUE(empty.cycle().empty());
    EXPECT_TRUE(isEndOfLoops(empty));
}

TEST(Loop, recordKeepsItsOwnCopiesAndCopiesShareThem) {
    std::vector<int> cycle{4, 9, 17};
    std::vector<float> phases{0.0f, 10.0f, 200.0f};
    const Loop loop(3, 42.5f, cycle.data(), {0.05f, 0.1f, 0.9f}, {1.0f, 2.0f, 3.0f}, phases.data());
    cycle[1] = 99;
    phases[1] = -5.0f;
    EXPECT_EQ(loop.getNode(1), 9);
    EXPECT_EQ(loop.getPhase(1), 10.0f);
    EXPECT_EQ(loop.getVariance(), 0.05f);
    EXPECT_EQ(loop.getIntervar(), 0.1f);
    EXPECT_EQ(loop.getRange(), 0.9f);
    EXPECT_EQ(loop.getAmount(), 0);
    EXPECT_EQ(loop.getCore(), (Vec3{1.0f, 2.0f, 3.0f}));

    Loop copy = loop;
    EXPECT_EQ(copy.cycle().data(), loop.cycle().data());
    copy.updateAmount();
    copy.updateAmount();
    EXPECT_EQ(copy.getAmount(), 2);
    EXPECT_EQ(loop.getAmount(), 0);
}
