#include "output/folderLock.h"
#include "support/testSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace {

using testing_support::TempDir;

TEST(FolderLock, aSecondLockOnTheSameFolderIsRefusedUntilTheFirstGoes) {
    const TempDir dir;
    const std::string folder = dir.path().string();
    const std::string busy = "The output folder " + folder +
                             " is in use: another run of KAVRO holds it; wait for it to end";
    {
        const FolderLock first(folder);
        EXPECT_RUN_ERROR(FolderLock second(folder), busy, exitData);
    }
    // Released with the object: the next run takes it.
    EXPECT_NO_THROW(FolderLock again(folder));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / FolderLock::fileName));
}

TEST(FolderLock, aFolderThatCannotHoldTheLockFileIsReportedWithTheReason) {
    const TempDir dir;
    const std::string missing = (dir.path() / "missing").string();
    EXPECT_RUN_ERROR(FolderLock lock(missing),
                     "Unable to lock the output folder " + missing + " (No such file or directory)",
                     exitData);
#ifdef _WIN32
    GTEST_SKIP() << "planting a link: "
                 << "std::filesystem makes no symbolic links on Windows (MinGW's library has none, "
                    "and Windows gives them only to privileged users)";
#endif
    // A link planted as the lock file is not followed.
    std::filesystem::create_symlink(dir.path() / "elsewhere", dir.path() / FolderLock::fileName);
    EXPECT_RUN_ERROR(FolderLock lock(dir.path().string()),
                     "Unable to lock the output folder " + dir.path().string() +
                         " (Too many levels of symbolic links)",
                     exitData);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere"));
}

TEST(FolderLock, leftoverTemporariesOfAKilledRunAreRemovedAndNothingElse) {
    const TempDir dir;
    dir.write("result_loops_t0.csv.tmp-abcdefgh1234", "half");
    dir.write("front_t5_p9.csv.tmp-0123456789ab", "half");
    dir.write("result_loops_t0.csv", "kept");
    dir.write("notes.tmp-short", "kept");
    dir.write("notes.tmp-ABCDEFGH1234", "kept");
    std::filesystem::create_directory(dir.path() / "folder.tmp-abcdefgh1234");
    EXPECT_EQ(removeLeftoverTemporaries(dir.path().string()), 2);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "result_loops_t0.csv.tmp-abcdefgh1234"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "front_t5_p9.csv.tmp-0123456789ab"));
    for (const char* kept : {"result_loops_t0.csv", "notes.tmp-short", "notes.tmp-ABCDEFGH1234",
                             "folder.tmp-abcdefgh1234"}) {
        EXPECT_TRUE(std::filesystem::exists(dir.path() / kept)) << kept;
    }
}

} // namespace
