#include "core/numeric.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(Numeric, truncToIntIsDefinedEverywhere) {
    const std::vector<std::pair<double, int>> cases = {
        {7.9, 7},
        {-7.9, -7},
        {0.0, 0},
        {-0.4, 0},
        {2147483647.0, INT_MAX},
        {2147483647.9, INT_MAX},
        {2147483648.0, INT_MIN},
        {-2147483648.0, INT_MIN},
        {-2147483648.9, INT_MIN},
        {1e30, INT_MIN},
        {-1e30, INT_MIN},
        {std::nan(""), INT_MIN},
        {std::numeric_limits<double>::infinity(), INT_MIN},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(truncToInt(value), expected);
    }
}

} // namespace
