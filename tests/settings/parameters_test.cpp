#include "settings/parameters.h"
#include "support/testSupport.h"

#include <gtest/gtest.h>

namespace {

using testing_support::CapturedLog;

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

TEST(Parameters, genericBandsPickTheBandOfTheSmallestThresholdAboveTheCount) {
    const std::vector<std::pair<int, Banded>> cases = {
        {2500, {8, 8, 8}},    {2000, {8, 8, 8}},    {1999, {10, 8, 10}},  {1500, {10, 8, 10}},
        {1499, {12, 10, 11}}, {1250, {12, 10, 11}}, {1249, {14, 12, 12}}, {999, {16, 14, 13}},
        {800, {16, 14, 13}},  {799, {18, 16, 14}},  {499, {20, 18, 15}},  {300, {20, 18, 15}},
        {299, {24, 22, 16}},  {0, {24, 22, 16}},
    };
    for (const auto& [count, banded] : cases) {
        SCOPED_TRACE(count);
        CapturedLog captured;
        const Parameters p = withGenericBands(Parameters{}, count, captured.log());
        EXPECT_EQ(captured.text(), "[DEBUG] Updating regular parameters for preprocessing\n");
        expectBanded(p, banded);
        EXPECT_EQ(p.minDistance, 8);
        EXPECT_EQ(p.minFocalDistance, 8);
        EXPECT_EQ(p.sphericalTime, 7);
        EXPECT_EQ(p.sphericalDistance, 7);
    }
}

TEST(Parameters, aCountOfTwoThousandOrMoreKeepsEarlierBandsAndTheInputStaysAsItWas) {
    CapturedLog captured;
    const Parameters first = withGenericBands(Parameters{}, 700, captured.log());
    const Parameters second = withGenericBands(first, 5000, captured.log());
    expectBanded(second, {18, 16, 14});
    expectBanded(first, {18, 16, 14});
    const Parameters untouched{};
    withGenericBands(untouched, 100, captured.log());
    EXPECT_EQ(untouched, Parameters{});
}

TEST(Parameters, cartoRule) {
    CapturedLog captured;
    const Parameters p = withMappingSystemBands(Parameters{}, 1200, 1, captured.log());
    EXPECT_EQ(captured.text(), "[DEBUG] Updating CARTO parameters for calculation\n");
    expectBanded(p, {11, 11, 10});
    EXPECT_EQ(p.sphericalTime, 10);
    EXPECT_EQ(p.sphericalDistance, 10);
    EXPECT_EQ(p.minDistance, 8);
    EXPECT_EQ(p.cvminIterations, 5);
}

TEST(Parameters, rhythmiaRule) {
    CapturedLog captured;
    const Parameters p = withMappingSystemBands(Parameters{}, 700, 2, captured.log());
    EXPECT_EQ(captured.text(), "[DEBUG] Updating RHYTHMIA parameters for calculation\n");
    expectBanded(p, {16, 16, 16});
    EXPECT_EQ(p.minDistance, 14);
    EXPECT_EQ(p.minFocalDistance, 8);
    EXPECT_EQ(p.sphericalTime, 8);
    EXPECT_EQ(p.cvminIterations, 6);
    EXPECT_EQ(p.cvmaxIterations, 4);

    const Parameters large = withMappingSystemBands(
        withGenericBands(Parameters{}, 3000, captured.log()), 3000, 2, captured.log());
    EXPECT_EQ(large.maxDistance, 8);
    EXPECT_EQ(large.minDistance, 6);
}

TEST(Parameters, otherModesChangeNothingAndLogNothing) {
    for (int mode : {0, 3, -1}) {
        SCOPED_TRACE(mode);
        CapturedLog captured;
        const Parameters p = withMappingSystemBands(Parameters{}, 100, mode, captured.log());
        EXPECT_EQ(captured.text(), "");
        EXPECT_EQ(p, Parameters{});
    }
}

} // namespace
