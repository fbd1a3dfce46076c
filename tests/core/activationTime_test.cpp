#include "core/activationTime.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(ActivationTime, checkDataFoldsIntoTheWindow) {
    struct Case {
        float lat;
        int time;
        int period;
        float expected;
    };
    const std::vector<Case> cases = {
        {-300, 0, 200, 100}, {-500, 0, 200, -1}, {250, 100, 200, 250},
        {-400, 0, 200, 0},   {-401, 0, 200, -1}, {10, 40, 200, 210},
        {40, 40, 200, 40},   {-1, 0, 200, 199},  {5, 1000, 200, 1005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lat);
        EXPECT_EQ(checkData(c.lat, c.time, c.period), c.expected);
    }
    EXPECT_TRUE(std::isnan(checkData(nan, 0, 200)));
    EXPECT_TRUE(std::isnan(checkData(nan, -10, 7)));
}

TEST(ActivationTime, checkDataNeverLoopsForeverOnAPeriodThatCannotFold) {
    EXPECT_TRUE(std::isnan(checkData(5.0f, 10, 0)));
    EXPECT_TRUE(std::isnan(checkData(7.0f, 10, -3)));
    EXPECT_EQ(checkData(15.0f, 10, 0), 15.0f);
    // Beyond 2^24 adding 1 no longer moves a float.
    EXPECT_TRUE(std::isnan(checkData(0.0f, 2000000000, 1)));
}

// The fold as one float addition per period: the oracle of the fast fold.
float foldOneByOne(float lat, int time, int period) {
    if (std::isnan(lat)) {
        return nan;
    }
    if (lat < static_cast<float>(-2LL * period)) {
        return -1.0f;
    }
    while (lat < static_cast<float>(time)) {
        const float next = lat + static_cast<float>(period);
        if (!(next > lat)) {
            return nan;
        }
        lat = next;
    }
    return lat;
}

bool sameFloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

TEST(ActivationTime, checkDataFoldsLikeOneAdditionPerPeriod) {
    // Random times of every magnitude, periods that round at large times (odd ones tie), and
    // folds of up to forty thousand periods, against the one-by-one oracle.
    std::mt19937 random(7);
    const int periods[] = {1, 2, 3, 7, 50, 220, 333, 1000, 4097, 65537, 16777217, 1000000007};
    for (const int period : periods) {
        for (int trial = 0; trial < 400; ++trial) {
            const auto bits = static_cast<std::uint32_t>(random());
            const int magnitude = static_cast<int>(random() % 36) - 6;
            const float mantissa = 1.0f + static_cast<float>(bits & 0x7fffff) / 8388608.0f;
            float lat = std::ldexp(mantissa, magnitude);
            if (random() % 4 == 0) {
                lat = -lat;
            }
            const std::int64_t span =
                static_cast<std::int64_t>(period) * static_cast<std::int64_t>(random() % 40000);
            const std::int64_t time64 =
                static_cast<std::int64_t>(lat) + span - static_cast<std::int64_t>(random() % 1000);
            const int time = static_cast<int>(std::clamp<std::int64_t>(time64, INT_MIN, INT_MAX));
            SCOPED_TRACE(testing::Message() << lat << " to " << time << " by " << period);
            const float expected = foldOneByOne(lat, time, period);
            ASSERT_TRUE(sameFloat(checkData(lat, time, period), expected)) << expected;
        }
    }
}

TEST(ActivationTime, checkDataFoldsAcrossBinadeEdgesAndRoundingTies) {
    struct Case {
        float lat;
        int time;
        int period;
    };
    const Case cases[] = {
        {31.9f, 100000, 220},        {0.1f, 5000000, 3},         {16777215.0f, 16777300, 1},
        {16777216.0f, 16777300, 1},  {16777216.0f, 17000000, 3}, {16777217.0f, 40000000, 5},
        {8388607.5f, 8388700, 1},    {-439.9f, 2000000000, 220}, {1e-30f, 1000, 220},
        {1.17549435e-38f, 30000, 1}, {33554430.0f, 33554500, 3}, {100.0f, INT_MAX, 1000000007},
        {-2.0f, 5000000, 1},         {0.0f, 16777216, 1},        {0.0f, 16777217, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << " to " << c.time << " by " << c.period);
        EXPECT_TRUE(
            sameFloat(checkData(c.lat, c.time, c.period), foldOneByOne(c.lat, c.time, c.period)));
    }
}

TEST(ActivationTime, checkDataOfAPairTakesTheFirstLaterTime) {
    const float pair[] = {120, 480};
    EXPECT_EQ(checkData(pair, 100), 120);
    EXPECT_EQ(checkData(pair, 200), 480);
    EXPECT_TRUE(std::isnan(checkData(pair, 500)));
    const float leadingNan[] = {nan, 480};
    EXPECT_TRUE(std::isnan(checkData(leadingNan, 100)));
}

TEST(ActivationTime, findAtGivesTheNextActivationWithWrapAround) {
    std::vector<float> series(100, -1.0f);
    series[0] = 120.5f;
    series[1] = 480.2f;
    series[2] = 845.9f;
    const std::vector<std::pair<int, int>> cases = {
        {100, 120}, {120, 120}, {121, 480}, {480, 480}, {481, 845}, {900, 120}, {-5000, 120},
    };
    for (const auto& [time, expected] : cases) {
        SCOPED_TRACE(time);
        EXPECT_EQ(findAT(series, time), expected);
    }

    const std::vector<float> empty(100, -1.0f);
    EXPECT_EQ(findAT(empty, 0), -1);
    EXPECT_EQ(findAT(empty, -10), -1);

    std::vector<float> truncated(100, -1.0f);
    truncated[0] = 7.9f;
    EXPECT_EQ(findAT(truncated, 0), 7);

    std::vector<float> withNan(100, -1.0f);
    withNan[0] = 10.0f;
    withNan[1] = nan;
    withNan[2] = 30.0f;
    EXPECT_EQ(findAT(withNan, 15), 30);

    // A full row has no -1: its end ends the series.
    std::vector<float> full(100);
    for (int k = 0; k < 100; ++k) {
        full[static_cast<std::size_t>(k)] = static_cast<float>(10 * (k + 1));
    }
    EXPECT_EQ(findAT(full, 995), 1000);
    EXPECT_EQ(findAT(full, 1000), 10);
}

TEST(ActivationTime, selectAtPicksTwoConsecutiveActivations) {
    Array2D<float> series(3, 100, -1.0f);
    series[0][0] = 10;
    series[0][1] = 20;
    series[0][2] = 30;
    series[2][0] = 50.7f;
    const Array2D<float> at15 = selectAT(series, 15, 3);
    ASSERT_EQ(at15.rows(), 3);
    ASSERT_EQ(at15.cols(), 2);
    EXPECT_EQ(at15[0][0], 20);
    EXPECT_EQ(at15[0][1], 30);
    EXPECT_EQ(at15[1][0], -1);
    EXPECT_EQ(at15[1][1], -1);
    EXPECT_EQ(at15[2][0], 50);
    EXPECT_EQ(at15[2][1], 50);

    const Array2D<float> at25 = selectAT(series, 25, 3);
    EXPECT_EQ(at25[0][0], 30);
    EXPECT_EQ(at25[0][1], 10);
}

TEST(ActivationTime, lastActivationReadsEachRowUpToItsFirstMinusOne) {
    Array2D<float> series(3, 4, -1.0f);
    series[0][0] = 10;
    series[0][1] = 250.5f;
    series[1][0] = nan;
    series[1][1] = 300; // after a missing time: still read
    series[2][0] = 5;
    series[2][2] = 900; // after the row's end marker: not read
    EXPECT_EQ(lastActivation(series), 300.0);
    EXPECT_TRUE(std::isnan(lastActivation(Array2D<float>(2, 4, -1.0f))));
    Array2D<float> infinite(1, 2, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(lastActivation(infinite)));
}

TEST(ActivationTime, cyclePhaseFoldsTheTruncatedTimeMovedByTheShift) {
    struct Case {
        float lat;
        int shift;
        int period;
        std::optional<std::int64_t> phase;
    };
    const std::vector<Case> cases = {
        {30.9f, 0, 200, 30},   {230.0f, 0, 200, 30},  {30.0f, 40, 200, 190},
        {-150.0f, 0, 200, 50}, {-250.0f, 0, 200, {}}, {nan, 0, 200, {}},
        {3e9f, 0, 200, {}},    {-3e9f, 0, 200, {}},   {7.0f, -5, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lat);
        EXPECT_EQ(cyclePhase(c.lat, c.shift, c.period), c.phase);
    }
}

} // namespace
