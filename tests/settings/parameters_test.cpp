#include "settings/parameters.h"

#include <gtest/gtest.h>

namespace {

struct Banded {
    float maxDistance;
    float frontDistance;
    float maxFocalDistance;
};

void expectBanded(const Parameters& p, Banded b) {
    EXPECT_EQ(p.maxDistance, b.maxDistance);
    EXPECT_EQ(p.frontDistance, b.frontDistance);
    EXPECT_EQ(p.maxFocalDistance, b.maxFocalDistance);
}

TEST(Parameters, preprocessPicksTheBandOfTheSmallestThresholdAboveTheCount) {
    const std::vector<std::pair<int, Banded>> cases = {
        {2500, {8, 8, 8}},    {2000, {8, 8, 8}},    {1999, {10, 8, 10}},  {1500, {10, 8, 10}},
        {1499, {12, 10, 11}}, {1250, {12, 10, 11}}, {1249, {14, 12, 12}}, {999, {16, 14, 13}},
        {800, {16, 14, 13}},  {799, {18, 16, 14}},  {499, {20, 18, 15}},  {300, {20, 18, 15}},
        {299, {24, 22, 16}},  {0, {24, 22, 16}},
    };
    for (const auto& [count, banded] : cases) {
        SCOPED_TRACE(count);
        Parameters p(0);
        testing::internal::CaptureStdout();
        p.preprocess(count);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "[DEBUG] Updating regular parameters for preprocessing\n");
        expectBanded(p, banded);
        EXPECT_EQ(p.minDistance, 8);
        EXPECT_EQ(p.minFocalDistance, 8);
        EXPECT_EQ(p.sphericalTime, 7);
        EXPECT_EQ(p.sphericalDistance, 7);
    }
}

TEST(Parameters, aCountOfTwoThousandOrMoreKeepsEarlierBands) {
    Parameters p(0);
    testing::internal::CaptureStdout();
    p.preprocess(700);
    p.preprocess(5000);
    testing::internal::GetCapturedStdout();
    expectBanded(p, {18, 16, 14});
}

TEST(Parameters, cartoRule) {
    Parameters p(1);
    testing::internal::CaptureStdout();
    p.calculation(1200, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[DEBUG] Updating CARTO parameters for calculation\n");
    expectBanded(p, {11, 11, 10});
    EXPECT_EQ(p.sphericalTime, 10);
    EXPECT_EQ(p.sphericalDistance, 10);
    EXPECT_EQ(p.minDistance, 8);
    EXPECT_EQ(p.cvminIterations, 5);
}

TEST(Parameters, rhythmiaRule) {
    Parameters p(2);
    testing::internal::CaptureStdout();
    p.calculation(700, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[DEBUG] Updating RHYTHMIA parameters for calculation\n");
    expectBanded(p, {16, 16, 16});
    EXPECT_EQ(p.minDistance, 14);
    EXPECT_EQ(p.minFocalDistance, 8);
    EXPECT_EQ(p.sphericalTime, 8);
    EXPECT_EQ(p.cvminIterations, 6);
    EXPECT_EQ(p.cvmaxIterations, 4);
    EXPECT_EQ(p.varianceDiff, 50);

    Parameters large(2);
    testing::internal::CaptureStdout();
    large.preprocess(3000);
    large.calculation(3000, 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(large.maxDistance, 8);
    EXPECT_EQ(large.minDistance, 6);
}

TEST(Parameters, otherModesChangeNothingAndLogNothing) {
    for (int mode : {0, 3, -1}) {
        SCOPED_TRACE(mode);
        Parameters p(mode);
        testing::internal::CaptureStdout();
        p.calculation(100, mode);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        expectBanded(p, {8, 8, 8});
        EXPECT_EQ(p.cvminIterations, 5);
    }
}

} // namespace
