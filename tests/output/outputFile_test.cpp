#include "output/outputFile.h"
#include "support/testSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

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
    EXPECT_EQ(captured.text(),
              "[ERROR] Unable to write file: " + path + " (No such file or directory)\n");
    EXPECT_EQ(report.failures(), 1);
    // A second report starts from nothing: failures belong to the run that had them.
    EXPECT_EQ(WriteReport(captured.log()).failures(), 0);
    EXPECT_FALSE(writeWholeFile(path, "y\n", report));
    EXPECT_EQ(report.failures(), 2);
    EXPECT_TRUE(entries(dir.path()).empty());
}

// Links planted in the output folder, at the names a temporary file could take and at the final
// name, never let a write reach a file outside the folder.
TEST(OutputFile, plantedLinksNeverLeadAWriteOutOfTheFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "std::filesystem makes no symbolic links on Windows (MinGW's library has none, "
                    "and Windows gives them only to privileged users)";
#endif
    TempDir dir;
    const std::string outside = dir.write("outside/victim.txt", "keep me\n");
    std::filesystem::create_directory(dir.path() / "output");
    const std::string path = (dir.path() / "output" / "result.csv").string();
    // Temporary names made of the process id and a counter, as a guessing attacker plants them.
    for (int n = 0; n < 4000; ++n) {
        std::filesystem::create_symlink(outside, path + ".tmp-" + std::to_string(::getpid()) + "-" +
                                                     std::to_string(n));
    }
    const CapturedLog captured;
    WriteReport report(captured.log());
    EXPECT_TRUE(writeWholeFile(path, "new\n", report));
    EXPECT_EQ(readFile(outside), "keep me\n");
    EXPECT_EQ(readFile(path), "new\n");

    // A link at the final name is replaced by the file, its target left alone.
    const std::string linked = (dir.path() / "output" / "linked.csv").string();
    std::filesystem::create_symlink(outside, linked);
    EXPECT_TRUE(writeWholeFile(linked, "own\n", report));
    EXPECT_FALSE(std::filesystem::is_symlink(linked));
    EXPECT_EQ(readFile(linked), "own\n");
    EXPECT_EQ(readFile(outside), "keep me\n");
    EXPECT_EQ(report.failures(), 0);
}

// A result the user made read-only stays as it is (also for a user who could replace it anyway),
// and the failure says why; a folder in the way of a file too.
TEST(OutputFile, aReadOnlyResultOrAFolderInTheWayIsLeftAndReported) {
    TempDir dir;
    const std::string path = dir.write("result.csv", "kept\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    std::filesystem::create_directories(dir.path() / "folder.csv" / "inside");
    const CapturedLog captured;
    WriteReport report(captured.log());
    EXPECT_FALSE(writeWholeFile(path, "replaced\n", report));
    EXPECT_FALSE(writeWholeFile((dir.path() / "folder.csv").string(), "x\n", report));
    EXPECT_EQ(readFile(path), "kept\n");
    EXPECT_EQ(captured.text(), "[ERROR] Unable to write file: " + path +
                                   " (Permission denied)\n[ERROR] Unable to write file: " +
                                   (dir.path() / "folder.csv").string() + " (Is a directory)\n");
    EXPECT_EQ(report.failures(), 2);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"folder.csv", "result.csv"}));
}

// A result that another program holds open (as a spreadsheet program holds the file it shows)
// cannot be replaced on Windows, which calls that "access denied": the failure says that
// another program holds it, and once it is closed the next write replaces it. Elsewhere an open
// file is replaced all the same.
TEST(OutputFile, aResultHeldOpenByAnotherProgramIsSaidToBeHeld) {
    TempDir dir;
    const std::string path = dir.write("result.csv", "shown\n");
    const CapturedLog captured;
    WriteReport report(captured.log());
#ifdef _WIN32
    const std::wstring name = std::filesystem::path(path).wstring();
    const HANDLE held = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(writeWholeFile(path, "new\n", report));
    CloseHandle(held);
    EXPECT_EQ(captured.text(), "[ERROR] Unable to write file: " + path +
                                   " (another program holds it open: close it there, then run "
                                   "again)\n");
    EXPECT_EQ(readFile(path), "shown\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"result.csv"});
    EXPECT_TRUE(writeWholeFile(path, "new\n", report));
#else
    const std::ifstream held(path);
    EXPECT_TRUE(writeWholeFile(path, "new\n", report));
    EXPECT_EQ(captured.text(), "");
#endif
    EXPECT_EQ(readFile(path), "new\n");
}

} // namespace
