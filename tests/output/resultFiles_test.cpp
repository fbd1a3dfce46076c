#include "output/outputFixtures.h"
#include "output/resultFiles.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using fixtures::OutputCase;
using fixtures::points;

Loop makeLoop(Vec3 core, float variance, float intervar, float length, std::vector<int> cycle,
              std::vector<float> phases) {
    return Loop(static_cast<int>(cycle.size()), length, cycle.data(), {variance, intervar, 0.5f},
                core, phases.data());
}

TEST(ResultFiles, loopLineListsCoreScoresLengthAndNodePhasePairs) {
    Loop loop = makeLoop({1.5f, -2.0f, 30.25f}, 12.5f, 0.75f, 95.3f, {4, 9, 17},
                         {0.0f, 1.0f / 3.0f, 2.0f / 3.0f});
    for (int i = 0; i < 3; ++i) {
        loop.updateAmount();
    }
    EXPECT_EQ(loopLine(loop), "1.5,-2,30.25,3,12.5,0.75,95.3,4,0,9,0.333333,17,0.666667");
    EXPECT_EQ(loopLine(makeLoop({1.0f, 0.0f, 0.0f}, 0.5f, 0.25f, 0.0f, {}, {})),
              "1,0,0,0,0.5,0.25,0");
}

TEST(ResultFiles, loopFileHoldsAtMostAHundredLoopsUpToTheFirstEmptyRecord) {
    const OutputCase out;
    const Loop loop = makeLoop({1.5f, -2.0f, 30.25f}, 12.5f, 0.75f, 95.3f, {4, 9, 17},
                               {0.0f, 1.0f / 3.0f, 2.0f / 3.0f});
    const std::string line = loopLine(loop) + "\n";

    const std::vector<Loop> loops(150, loop);
    writeResultLoops(out.run(), 1250, loops);
    const std::string hundred = out.output("result_loops_t1250.csv");
    EXPECT_EQ(hundred.size(), 100 * line.size());
    EXPECT_TRUE(hundred.starts_with(line));

    const std::vector<Loop> two = {loop, loop, Loop(), loop};
    writeResultLoops(out.run(), -40, two);
    EXPECT_EQ(out.output("result_loops_t-40.csv"), line + line);

    writeResultLoops(out.run(), 0, std::vector<Loop>{Loop()});
    EXPECT_EQ(out.output("result_loops_t0.csv"), "");
    EXPECT_EQ(out.logged(), "");
}

TEST(ResultFiles, focalFileListsEveryArrowInRowThenColumnOrder) {
    const OutputCase out;
    const Array2D<float> reduced =
        points({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4.5f, -7, 33}});
    FocalArrows focals(5);
    focals.set(3, 4);
    focals.set(3, 2);
    focals.set(4, 0);
    writeResultFocal(out.run(), 0, reduced, 5, focals);
    EXPECT_EQ(out.output("result_focal_t0.csv"), "3,3,3,1,0,0,0,3,0,2,0\n"
                                                 "3,3,3,1,0,0,0,3,0,4,0\n"
                                                 "4.5,-7,33,1,0,0,0,4,0,0,0\n");
    // Arrows to points beyond the count are left out.
    writeResultFocal(out.run(), 75, reduced, 4, focals);
    EXPECT_EQ(out.output("result_focal_t75.csv"), "3,3,3,1,0,0,0,3,0,2,0\n");

    writeResultFocal(out.run(), 80, Array2D<float>(0, 3, 0.0f), 0, FocalArrows(0));
    EXPECT_EQ(out.output("result_focal_t80.csv"), "");
    EXPECT_EQ(out.logged(), "");
}

} // namespace
