#include "front/turnCone.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float pi = std::numbers::pi_v<float>;

TEST(TurnCone, coneTestAheadAlongTheFirstAxis) {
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

} // namespace
