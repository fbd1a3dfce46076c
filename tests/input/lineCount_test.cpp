#include "input/lineCount.h"
#include "support/testSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(LineCount, countLinesCountsAnUnterminatedLastLine) {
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
    EXPECT_EQ(countLines((dir.path() / "missing.txt").string()), 0);
}

} // namespace
