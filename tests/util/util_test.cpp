#include "util/util.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float pi = std::numbers::pi_v<float>;

Array2D<float> pointSet(const std::vector<Vec3>& points) {
    Array2D<float> set(static_cast<int>(points.size()), 3, 0.0f);
    for (int i = 0; i < set.rows(); ++i) {
        for (int k = 0; k < 3; ++k) {
            set[i][k] = points[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
        }
    }
    return set;
}

TEST(Util, checkDataFoldsIntoTheWindow) {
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

TEST(Util, checkDataNeverLoopsForeverOnAPeriodThatCannotFold) {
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

TEST(Util, checkDataFoldsLikeOneAdditionPerPeriod) {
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

TEST(Util, checkDataFoldsAcrossBinadeEdgesAndRoundingTies) {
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

TEST(Util, checkDataOfAPairTakesTheFirstLaterTime) {
    const float pair[] = {120, 480};
    EXPECT_EQ(checkData(pair, 100), 120);
    EXPECT_EQ(checkData(pair, 200), 480);
    EXPECT_TRUE(std::isnan(checkData(pair, 500)));
    const float leadingNan[] = {nan, 480};
    EXPECT_TRUE(std::isnan(checkData(leadingNan, 100)));
}

TEST(Util, distancesAndMeans) {
    const float a[] = {1, 2, 3};
    const float b[] = {4, 6, 3};
    EXPECT_EQ(getEuclidianDistance(a, b), 5.0f);
    EXPECT_EQ(hypot3(3, 4, 12), 13.0f);
    EXPECT_EQ(getMean(a, b), (Vec3{2.5f, 4.0f, 3.0f}));

    const Array2D<float> set = pointSet({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 6}});
    const int cycle[] = {1, 2, 3};
    EXPECT_EQ(geometricMean(3, cycle, set), (Vec3{4.0f / 3, 4.0f / 3, 2.0f}));
    EXPECT_EQ(calculateCenter(set, 4), (Vec3{1.0f, 1.0f, 1.5f}));
    const Vec3 none = geometricMean(0, cycle, set);
    EXPECT_TRUE(std::isnan(none[0]) && std::isnan(none[1]) && std::isnan(none[2]));
}

TEST(Util, distanceSumsInDoublePrecision) {
    // Differences in float, squares and sum in double: the float-only form rounds differently.
    const float p[] = {0.1f, 1e4f, 3.3f};
    const float q[] = {7.7f, -2.5f, 1e-3f};
    const double dx = p[0] - q[0];
    const double dy = p[1] - q[1];
    const double dz = p[2] - q[2];
    EXPECT_EQ(getEuclidianDistance(p, q),
              static_cast<float>(std::sqrt((dy * dy + dx * dx) + dz * dz)));
}

TEST(Util, standardDeviationStopsAtTheFirstLargeDeviation) {
    const float estimate[] = {0, 1, 2};
    const float phases[] = {0, 1, 2.5f};
    EXPECT_FLOAT_EQ(standardDeviation(estimate, phases, 3, 1.0f), std::sqrt(0.25f / 3));
    EXPECT_EQ(standardDeviation(estimate, phases, 3, 0.4f), 2.5f);
    const float nanPhases[] = {0, nan, 2};
    EXPECT_TRUE(std::isnan(standardDeviation(estimate, nanPhases, 3, 1.0f)));
}

TEST(Util, anglesAndProducts) {
    const float x[] = {1, 0, 0};
    const float y[] = {0, 1, 0};
    const float minusX[] = {-1, 0, 0};
    const float zero[] = {0, 0, 0};
    EXPECT_FLOAT_EQ(getAngle(x, y), pi / 2);
    EXPECT_EQ(getAngle(x, x), 0.0f);
    EXPECT_TRUE(std::isnan(getAngle(zero, x)));

    // Rounding pushes the cosine of these exactly opposite and parallel vectors past +-1.
    const float u[] = {0.1f, 0.1f, 0.1f};
    const float minusU[] = {-0.1f, -0.1f, -0.1f};
    ASSERT_LT(dotProduct(u, minusU) / (hypot3(u) * hypot3(u)), -1.0f);
    ASSERT_GT(dotProduct(u, u) / (hypot3(u) * hypot3(u)), 1.0f);
    EXPECT_EQ(getAngle(u, minusU), pi);
    EXPECT_EQ(getAngle(u, u), 0.0f);
    EXPECT_EQ(getAngle(x, minusX), pi);

    EXPECT_EQ(crossProduct(x, y), (Vec3{0, 0, 1}));
    EXPECT_EQ(normalVector(x, zero), (Vec3{0, 0, 0}));
    const Vec3 parallel = crossProduct(x, minusX);
    EXPECT_TRUE(std::isnan(parallel[0]));
    EXPECT_EQ(normalizeWaveVector(Vec3{3, 0, 4}.data()), (Vec3{0.6f, 0, 0.8f}));
    EXPECT_EQ(dotProduct(u, y), 0.1f);
}

TEST(Util, frameMatrices) {
    const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, minusY{0, -1, 0};
    const Mat3 identity = toMatrix(x.data(), y.data(), z.data());
    EXPECT_EQ(identity, (Mat3{{x, y, z}}));
    EXPECT_EQ(determinant3(identity), 1.0f);
    const Mat3 flipped = toMatrix(x.data(), minusY.data(), z.data());
    EXPECT_EQ(flipped, (Mat3{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}));
    const Vec3 v{2, 3, 4};
    const Mat3 swapXY{{y, x, z}};
    EXPECT_EQ(vectorProduct(v.data(), swapXY), (Vec3{3, 2, 4}));
}

TEST(Util, coneTestAheadAlongTheFirstAxis) {
    const Mat3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const float pi0[] = {0, 0, 0};
    const float di[] = {1, 0, 0};
    const float dj[] = {0, 1, 0};
    struct Case {
        Vec3 pj;
        float expected;
    };
    const std::vector<Case> cases = {
        {{10, 1, 0}, pi / 2}, {{10, 20, 0}, 0},        {{15, 0, 0}, 0},
        {{-1, 0, 0}, 0},      {{14.9f, 0, 0}, pi / 2}, {{nan, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pj[0]);
        EXPECT_FLOAT_EQ(inConeROC(pi0, c.pj.data(), di, dj, identity), c.expected);
    }
}

TEST(Util, frameAroundAPropagationDirection) {
    // Points around key 0: ahead (1), across but farther (2), across and nearest (3), far (4).
    // A point exactly at 90 degrees never qualifies: the float cosine of the angle is just below 0.
    const Array2D<float> set =
        pointSet({{0, 0, 0}, {1, 0, 0}, {0.1f, 2, 0}, {0.1f, 1, 0.1f}, {500, 0, 0}});
    const float direction[] = {1, 0, 0};
    EXPECT_EQ(findNormalKey(set, direction, 0, 5), 3);
    const Vec3 v = binormalWaveVector(set, direction, 0, 5);
    EXPECT_NEAR(v[0], 0.0f, 1e-6f);
    EXPECT_NEAR(std::hypot(v[0], v[1], v[2]), 1.0f, 1e-6f);

    // The normal points away from the centre of the point set.
    const float center[] = {0, 0, -10};
    Vec3 v2{0, 1, 0};
    Vec3 uv{0, 0, -1};
    checkRotDirection(direction, v2.data(), uv.data(), center, 0, set);
    EXPECT_EQ(uv, (Vec3{0, 0, 1}));
    EXPECT_EQ(v2, (Vec3{0, -1, 0}));

    const Array2D<float> lone = pointSet({{0, 0, 0}});
    EXPECT_EQ(binormalWaveVector(lone, direction, 0, 1), (Vec3{0, 0, 0}));
}

TEST(Util, findNormalKeyIgnoresTheKeyAndFarPoints) {
    const Array2D<float> set =
        pointSet({{0, 0, 0}, {0.1f, 400, 0}, {0.1f, 399, 0}, {0, 0, 0}, {0, 1, 0}});
    const float direction[] = {1, 0, 0};
    // Point 3 coincides with the key: its angle is not a number, so it never qualifies.
    EXPECT_EQ(findNormalKey(set, direction, 0, 4), 2);
    EXPECT_EQ(findNormalKey(set, direction, 0, 2), -1);
    EXPECT_EQ(findNormalKey(set, direction, 0, 5), 2);
    EXPECT_EQ(findNormalKey(set, direction, 0, 0), -1);
}

TEST(Util, keySearchesBreakTiesToTheLowestIndex) {
    const Array2D<float> set =
        pointSet({{0, 0, 0}, {10, 0, 0}, {5, 5, 0}, {5, -5, 0}, {5, 0, 0}, {2000, 0, 0}});
    const float at[] = {1, 2, 3, 4, nan, 6};
    // Midpoint (5, 0, 0) is point 4 itself, whose time is missing.
    EXPECT_EQ(getMinValue(0, 1, set, at, 6), -1);
    // Without point 4, points 2 and 3 are exactly 5 away: not below 5.
    EXPECT_EQ(getMinValue(0, 1, set, at, 4), -1);
    EXPECT_EQ(getMinValue(0, 0, set, at, 6), 0);
    EXPECT_EQ(getMinValue(-1, 0, set, at, 6), -1);
    const float numericMiddle[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(getMinValue(2, 3, set, numericMiddle, 6), 4);
    const float nanKey[] = {1, 2, nan, 4, 5, 6};
    EXPECT_EQ(getMinValue(2, 3, set, nanKey, 6), -1);

    // Points 0 to 3 all lie 5 from the midpoint (5, 0, 0): the first one wins.
    EXPECT_EQ(findClosestKey(0, 1, set, 4.0f), 0);
    EXPECT_EQ(findClosestKey(2, 3, set, 4.0f), 0);
    EXPECT_EQ(findClosestKey(0, 1, set, 6.0f), 4);
    EXPECT_EQ(findClosestKey(0, 1, set, 4.5f), 4);
    const float far[] = {2500, 0, 0};
    EXPECT_EQ(findClosestKey(far, set, 6), 5.0f);
    EXPECT_EQ(findClosestKey(far, set, 5), -1.0f);
    const float beyond[] = {3000, 0, 0};
    EXPECT_EQ(findClosestKey(beyond, set, 6), -1.0f);
    EXPECT_EQ(findClosestKey(far, set, 0), -1.0f);
}

} // namespace
