#include "support/testSupport.h"
#include "util/arrays.h"
#include "util/definitions.h"
#include "util/numeric.h"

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

TEST(Arrays, createFillsEveryElementAndAllowsEmptyShapes) {
    const Array2D<int> threeEmptyRows = create2dArrayInt(3, 0, 5);
    EXPECT_EQ(threeEmptyRows.rows(), 3);
    EXPECT_EQ(threeEmptyRows.cols(), 0);
    const Array2D<float> noRows = create2dArrayFloat(0, 4, 1.0f);
    EXPECT_EQ(noRows.rows(), 0);
    Array2D<float> filled = create2dArrayFloat(2, 3, -1000.0f);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(filled[i][j], -1000.0f);
        }
    }
    filled[1][2] = 4.0f;
    EXPECT_EQ(filled(1, 2), 4.0f);
    EXPECT_EQ(filled[0][2], -1000.0f);
    EXPECT_EQ(createArrayInt(4, -1), std::vector<int>(4, -1));

    const int values[] = {3, 7, 9};
    EXPECT_TRUE(inArray(7, values, 3));
    EXPECT_FALSE(inArray(9, values, 2));
    EXPECT_FALSE(inArray(7, values, 0));
}

TEST(Definitions, countLinesCountsAnUnterminatedLastLine) {
    testing_support::TempDir dir;
    const std::vector<std::pair<std::string, int>> cases = {
        {"a\nb\n", 2}, {"a\nb", 2}, {"", 0}, {"\n", 1}, {"a\r\nb\r\n", 2}, {"\n\n\n", 3},
    };
    for (const auto& [content, lines] : cases) {
        SCOPED_TRACE(content);
        EXPECT_EQ(countLines(dir.write("file.txt", content)), lines);
    }
    const std::string three = dir.write("three.txt", "a\nb\nc\n");
    for (const auto& [limit, lines] : std::vector<std::pair<int, int>>{{0, 0}, {2, 2}, {5, 3}}) {
        EXPECT_EQ(countLines(three, limit), lines) << limit;
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(countLines((dir.path() / "missing.txt").string()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Definitions, sortIndicesIsStable) {
    using Indices = std::vector<std::size_t>;
    EXPECT_EQ(sortIndices({3.0f, 1.0f, 2.0f, 1.0f}), (Indices{1, 3, 2, 0}));
    EXPECT_EQ(sortIndices({}), Indices{});
    EXPECT_EQ(sortIndices({5.0f, 5.0f, 5.0f}), (Indices{0, 1, 2}));
    EXPECT_EQ(sortIndices({nan, 2.0f, nan, 1.0f}), (Indices{3, 1, 0, 2}));
}

TEST(Definitions, findAtGivesTheNextActivationWithWrapAround) {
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

TEST(Definitions, selectAtPicksTwoConsecutiveActivations) {
    Array2D<float> series(3, 100, -1.0f);
    series[0][0] = 10;
    series[0][1] = 20;
    series[0][2] = 30;
    series[2][0] = 50.7f;
    Options o;
    o.setDefaultAop(3);

    const Array2D<float> at15 = selectAT(series, 15, o);
    ASSERT_EQ(at15.rows(), 3);
    ASSERT_EQ(at15.cols(), 2);
    EXPECT_EQ(at15[0][0], 20);
    EXPECT_EQ(at15[0][1], 30);
    EXPECT_EQ(at15[1][0], -1);
    EXPECT_EQ(at15[1][1], -1);
    EXPECT_EQ(at15[2][0], 50);
    EXPECT_EQ(at15[2][1], 50);

    const Array2D<float> at25 = selectAT(series, 25, o);
    EXPECT_EQ(at25[0][0], 30);
    EXPECT_EQ(at25[0][1], 10);
}

TEST(Definitions, silentTimeIsTheSpreadOverThePeriod) {
    const float at[] = {100, 300, 200};
    EXPECT_FLOAT_EQ(getSilentTime(at, 3, 400), 0.5f);
    EXPECT_FLOAT_EQ(getSilentTime(at, 0, 1000), -5.001f);
}

} // namespace
