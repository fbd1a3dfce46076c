#include "core/error.h"
#include "input/inputFile.h"
#include "support/testSupport.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

std::vector<std::string> linesOf(const std::string& file) {
    InputFile in(file);
    EXPECT_TRUE(in.isOpen()) << in.reason();
    std::vector<std::string> lines;
    for (std::string line; in.nextLine(line);) {
        lines.push_back(line);
        EXPECT_EQ(in.lineNumber(), static_cast<int>(lines.size()));
    }
    return lines;
}

// The file is read in pieces of a fixed size; the lines are those std::getline gives, whatever
// their length next to the size of a piece.
TEST(InputFile, givesTheLinesOfGetlineAcrossThePiecesItReads) {
    std::vector<std::string> contents = {"", "\n", "a", "a\n", "a\n\n", "\r\n", "a\r\nb", "\n\nc"};
    for (const std::size_t length : {4094, 4095, 4096, 4097, 8190, 8191, 8192, 12289}) {
        const std::string line(length, 'x');
        contents.push_back(line);
        contents.push_back(line + "\n");
        contents.push_back(line + "\nb\n" + line + "\r\n\n");
    }
    TempDir dir;
    for (const std::string& content : contents) {
        SCOPED_TRACE(content.size());
        std::vector<std::string> expected;
        std::istringstream in(content);
        for (std::string line; std::getline(in, line);) {
            expected.push_back(line);
        }
        EXPECT_EQ(linesOf(dir.write("lines.txt", content)), expected);
    }
}

TEST(InputFile, aLineOfTheBoundIsReadAndOneByteMoreStopsTheRun) {
    TempDir dir;
    const std::string longest(maxLineBytes, '7');
    const std::string file = dir.write("long.txt", "a\n" + longest + "\n" + longest + "\r\n");
    InputFile in(file);
    std::string line;
    ASSERT_TRUE(in.nextLine(line));
    ASSERT_TRUE(in.nextLine(line));
    EXPECT_EQ(line, longest);
    // Every byte before the line feed counts, a carriage return too.
    EXPECT_RUN_ERROR(in.nextLine(line),
                     "Line too long in file " + file +
                         ", line 3: more than 16 MiB without a line end",
                     exitData);
}

TEST(InputFile, aFileThatCannotBeOpenedSaysWhy) {
    TempDir dir;
    const std::string missing = (dir.path() / "missing.txt").string();
    const InputFile in(missing);
    EXPECT_FALSE(in.isOpen());
    EXPECT_EQ(in.unableToOpen(),
              "Unable to open file: " + missing + " (No such file or directory)");
    std::string line = "left";
    InputFile again(missing);
    EXPECT_FALSE(again.nextLine(line));
    EXPECT_EQ(line, "");
}

} // namespace
