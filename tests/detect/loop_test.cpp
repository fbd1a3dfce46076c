#include "detect/loop.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

Loop makeLoop(Vec3 core, float variance, float intervar, float length, std::vector<int> cycle,
              std::vector<float> phases) {
    return Loop(100, static_cast<int>(cycle.size()), length, cycle.data(),
                {variance, intervar, 0.5f}, core, phases.data());
}

} // namespace

TEST(Loop, emptyRecordEndsEveryList) {
    const Loop empty;
    EXPECT_EQ(empty.getSize(), -1);
    EXPECT_EQ(empty.getAmount(), 0);
    EXPECT_EQ(empty.getRange(), -1.0f);
    EXPECT_EQ(empty.getLength(), -1.0f);
    EXPECT_EQ(empty.getVariance(), -1.0f);
    EXPECT_EQ(empty.getNewVariance(), -1.0f);
    EXPECT_EQ(empty.getIntervar(), -1.0f);
    EXPECT_TRUE(empty.cycle().empty());
    EXPECT_TRUE(isEndOfLoops(empty));
}

TEST(Loop, recordKeepsItsOwnCopiesAndCopiesShareThem) {
    std::vector<int> cycle{4, 9, 17};
    std::vector<float> phases{0.0f, 10.0f, 200.0f};
    const Loop loop(100, 3, 42.5f, cycle.data(), {0.05f, 0.1f, 0.9f}, {1.0f, 2.0f, 3.0f},
                    phases.data());
    cycle[1] = 99;
    phases[1] = -5.0f;
    EXPECT_EQ(loop.getNode(1), 9);
    EXPECT_EQ(loop.getPhase(1), 10.0f);
    EXPECT_EQ(loop.getVariance(), 0.05f);
    EXPECT_EQ(loop.getIntervar(), 0.1f);
    EXPECT_EQ(loop.getRange(), 0.9f);
    EXPECT_EQ(loop.getNewVariance(), -1.0f);
    EXPECT_EQ(loop.getAmount(), 0);
    EXPECT_EQ(loop.getCore(), (Vec3{1.0f, 2.0f, 3.0f}));

    Loop copy = loop;
    EXPECT_EQ(copy.cycle().data(), loop.cycle().data());
    copy.updateAmount();
    copy.updateAmount();
    EXPECT_EQ(copy.getAmount(), 2);
    EXPECT_EQ(loop.getAmount(), 0);
}

TEST(Loop, writesTheLoopLine) {
    Loop loop = makeLoop({1.5f, -2.0f, 30.25f}, 12.5f, 0.75f, 95.3f, {4, 9, 17},
                         {0.0f, 1.0f / 3.0f, 2.0f / 3.0f});
    for (int i = 0; i < 3; ++i) {
        loop.updateAmount();
    }
    std::ostringstream out;
    loop.toFile(out);
    EXPECT_EQ(out.str(), "1.5,-2,30.25,3,12.5,0.75,95.3,4,0,9,0.333333,17,0.666667\n");
}

TEST(Loop, printsTheSameLineOnTheConsole) {
    const Loop loop =
        makeLoop({1.5f, 2.25f, -3.0f}, 0.05f, 0.1f, 42.5f, {3, 7, 9}, {0.0f, 12.5f, 30.0f});
    const Loop noNodes = makeLoop({1.0f, 0.0f, 0.0f}, 0.5f, 0.25f, 0.0f, {}, {});
    testing::internal::CaptureStdout();
    loop.getString();
    noNodes.getString();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[DEBUG] x: 1.50, y: 2.25, z: -3.00\n"
              "1.5,2.25,-3,0,0.05,0.1,42.5,3,0,7,12.5,9,30\n"
              "[DEBUG] x: 1.00, y: 0.00, z: 0.00\n"
              "1,0,0,0,0.5,0.25,0\n");
}
