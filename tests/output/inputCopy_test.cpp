#include "output/inputCopy.h"
#include "output/outputFixtures.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using fixtures::OutputCase;

TEST(InputCopy, copiesLinesWithLineFeedsAndReportsAMissingInput) {
    const OutputCase out;
    out.dir().write("input/three.txt", "a\r\nb\nc");
    copyInputFile(out.run(), "three.txt");
    EXPECT_EQ(out.output("three.txt"), "a\nb\nc\n");
    out.dir().write("input/empty.txt", "");
    copyInputFile(out.run(), "empty.txt");
    EXPECT_TRUE(out.hasOutput("empty.txt"));
    EXPECT_EQ(out.output("empty.txt"), "");
    EXPECT_EQ(out.logged(), "");

    copyInputFile(out.run(), "absent.txt");
    EXPECT_EQ(out.logged(), "[ERROR] Unable to open file: " + out.root() +
                                "/input/absent.txt (No such file or directory)\n");
    EXPECT_FALSE(out.hasOutput("absent.txt"));
}

} // namespace
