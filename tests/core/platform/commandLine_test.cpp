#include "core/platform/commandLine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A case folder typed as "C:\My cases\" makes the system read \" as a quote inside the
// argument: the folder's name runs on over the options after it. The first argument with a
// quote is named, with the ways to write such a folder; arguments without one pass.
TEST(MisquotedArgument, aQuoteInsideAnArgumentIsNamedWithTheWaysToWriteTheFolder) {
    const std::vector<std::string> swallowed = {"kavro-engine.exe", "--root",
                                                "C:\\My cases\" --aop 500 --period 220"};
    EXPECT_EQ(platform::misquotedArgument(swallowed),
              "Argument 2 holds a quote: 'C:\\My cases\" --aop 500 --period 220'. No file or "
              "folder name holds one: a folder written with a backslash before its closing quote "
              "(\"C:\\My cases\\\") makes the system read the quote as part of the argument, and "
              "the arguments after it as part of the name. Leave off the last backslash (\"C:\\My "
              "cases\") or double it (\"C:\\My cases\\\\\")");

    const std::vector<std::string> fine = {"kavro-engine.exe", "--root", "C:\\My cases\\", "--aop",
                                           "500"};
    EXPECT_EQ(platform::misquotedArgument(fine), "");
    // The program's own name is not an argument.
    EXPECT_EQ(platform::misquotedArgument(std::vector<std::string>{"a\"b"}), "");
}

} // namespace
