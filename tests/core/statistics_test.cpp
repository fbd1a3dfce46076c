#include "core/statistics.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(Statistics, standardDeviationStopsAtTheFirstLargeDeviation) {
    const float estimate[] = {0, 1, 2};
    const float phases[] = {0, 1, 2.5f};
    EXPECT_FLOAT_EQ(standardDeviation(estimate, phases, 3, 1.0f), std::sqrt(0.25f / 3));
    EXPECT_EQ(standardDeviation(estimate, phases, 3, 0.4f), 2.5f);
    const float nanPhases[] = {0, nan, 2};
    EXPECT_TRUE(std::isnan(standardDeviation(estimate, nanPhases, 3, 1.0f)));
}

TEST(Statistics, sortIndicesIsStable) {
    using Indices = std::vector<std::size_t>;
    EXPECT_EQ(sortIndices({3.0f, 1.0f, 2.0f, 1.0f}), (Indices{1, 3, 2, 0}));
    EXPECT_EQ(sortIndices({}), Indices{});
    EXPECT_EQ(sortIndices({5.0f, 5.0f, 5.0f}), (Indices{0, 1, 2}));
    EXPECT_EQ(sortIndices({nan, 2.0f, nan, 1.0f}), (Indices{3, 1, 0, 2}));
}

} // namespace
