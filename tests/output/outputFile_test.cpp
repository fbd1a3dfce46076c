#include "output/outputFile.h"
#include "support/testSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using testing_support::CapturedLog;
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
    const CapturedLog captured;
    WriteReport report(captured.log());
    {
        OutputFile file(path, report);
        file.stream() << "new,1\n";
        // Until the commit the previous file is untouched.
        EXPECT_EQ(readFile(path), "old content\n");
        EXPECT_TRUE(file.commit());
    }
    EXPECT_EQ(readFile(path), "new,1\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"result.csv"});
    EXPECT_EQ(report.failures(), 0);
    EXPECT_EQ(captured.text(), "");
}

TEST(OutputFile, anUncommittedFileLeavesNothingBehind) {
    TempDir dir;
    const CapturedLog captured;
    WriteReport report(captured.log());
    {
        OutputFile file((dir.path() / "never.csv").string(), report);
        file.stream() << "partial";
    }
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(OutputFile, aFileThatCannotBeCreatedIsReportedAndCounted) {
    TempDir dir;
    const std::string path = (dir.path() / "missing" / "result.csv").string();
    const CapturedLog captured;
    WriteReport report(captured.log());
    {
        OutputFile file(path, report);
        file.stream() << "x\n";
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(captured.text(), "[ERROR] Unable to write file: " + path + "\n");
    EXPECT_EQ(report.failures(), 1);
    // A second report starts from nothing: failures belong to the run that had them.
    EXPECT_EQ(WriteReport(captured.log()).failures(), 0);
    EXPECT_FALSE(writeWholeFile(path, "y\n", report));
    EXPECT_EQ(report.failures(), 2);
    EXPECT_TRUE(entries(dir.path()).empty());
}

} // namespace
