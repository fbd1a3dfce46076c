#include "output/inputCopy.h"
#include "output/outputFixtures.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using fixtures::OutputCase;

TEST(InputCopy, copiesLinesWithLineFeedsAndGivesTheReasonOfAMissingInput) {
    const OutputCase out;
    out.dir().write("input/three.txt", "a\r\nb\nc");
    EXPECT_EQ(copyInputFile(out.run(), "three.txt", "three.txt"), std::nullopt);
    EXPECT_EQ(out.output("three.txt"), "a\nb\nc\n");
    // Under another name in the output folder.
    EXPECT_EQ(copyInputFile(out.run(), "three.txt", "LAT_p3.txt"), std::nullopt);
    EXPECT_EQ(out.output("LAT_p3.txt"), "a\nb\nc\n");
    out.dir().write("input/empty.txt", "");
    EXPECT_EQ(copyInputFile(out.run(), "empty.txt", "empty.txt"), std::nullopt);
    EXPECT_TRUE(out.hasOutput("empty.txt"));
    EXPECT_EQ(out.output("empty.txt"), "");

    EXPECT_EQ(copyInputFile(out.run(), "absent.txt", "absent.txt"),
              std::optional<std::string>("No such file or directory"));
    EXPECT_FALSE(out.hasOutput("absent.txt"));
    EXPECT_EQ(out.logged(), "");
}

} // namespace
