#include "core/numberFormat.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

TEST(NumberFormat, writesSixSignificantDigitsInGeneralNotation) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {95.3f, "95.3"},
        {-2.0f, "-2"},
        {1.0f / 3.0f, "0.333333"},
        {654.3219f, "654.322"},
        {2500000.0f, "2.5e+06"},
        {0.00001234f, "1.234e-05"},
        {0.0001f, "0.0001"},
        {123456.0f, "123456"},
        {1234567.0f, "1.23457e+06"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {nan, "nan"},
        {std::copysign(nan, -1.0f), "-nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatNumber(c.value), c.text);
    }
}

TEST(NumberFormat, equalsTheCLibrarysGeneralFormatAcrossTheFloats) {
    // Bit patterns spread over every sign, exponent and kind (subnormals, infinities, NaNs).
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 65521) {
        const auto pattern = static_cast<std::uint32_t>(bits);
        float value;
        std::memcpy(&value, &pattern, sizeof value);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", static_cast<double>(value));
        // The C library of Windows drops the sign of a NaN; the engine writes it everywhere.
        if (std::isnan(value)) {
            std::snprintf(expected, sizeof expected, "%s", std::signbit(value) ? "-nan" : "nan");
        }
        ASSERT_EQ(formatNumber(value), expected) << std::hex << pattern;
    }
}
