#include "output/outputFile.h"
#include "support/testSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using testing_support::readFile;
using testing_support::TempDir;

std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputFile, aCommittedFileReplacesThePreviousOneWhole) {
    TempDir dir;
    const std::string path = dir.write("result.csv", "old content\n");
    {
        OutputFile file(path);
        file.stream() << "new,1\n";
        // Until the commit the previous file is untouched.
        EXPECT_EQ(readFile(path), "old content\n");
        EXPECT_TRUE(file.commit());
    }
    EXPECT_EQ(readFile(path), "new,1\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"result.csv"});
}

TEST(OutputFile, anUncommittedFileLeavesNothingBehind) {
    TempDir dir;
    {
        OutputFile file((dir.path() / "never.csv").string());
        file.stream() << "partial";
    }
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(OutputFile, aFileThatCannotBeCreatedIsReportedAndCounted) {
    TempDir dir;
    const std::string path = (dir.path() / "missing" / "result.csv").string();
    const int before = outputWriteFailures();
    testing::internal::CaptureStdout();
    {
        OutputFile file(path);
        file.stream() << "x\n";
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[ERROR] Unable to write file: " + path + "\n");
    EXPECT_EQ(outputWriteFailures(), before + 1);
    EXPECT_TRUE(entries(dir.path()).empty());
}

} // namespace
