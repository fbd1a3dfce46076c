#include "core/platform/fileLock.h"
#include "core/platform/systemPath.h"
#include "support/testSupport.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// `folder` (UTF-8) made, with the folders above it, where the system can.
std::string made(const std::string& folder) {
    std::error_code error;
    fs::create_directories(platform::systemPath(folder), error);
    return folder;
}

// A folder whose path is longer than the 260 characters of Windows' MAX_PATH.
std::string deepFolder(const TempDir& dir) {
    return made(dir.path().string() + "/" + std::string(100, 'a') + "/" + std::string(100, 'b') +
                "/" + std::string(100, 'c'));
}

// What the output-folder check of a run decides (lockFileOpenable) and what the run then does
// (FileLock::lock), on the lock file of folders named as users name them.
TEST(LockFile, opensWhereTheRunLocksAndSaysWhyNot) {
    struct Case {
        const char* what;
        std::function<std::string(const TempDir&)> lockFile;
        int reason;
    };
    const std::vector<Case> cases = {
        {"plain folder", [](const TempDir& d) { return d.path().string() + "/kavro.lock"; }, 0},
        {"German name",
         [](const TempDir& d) {
             return made(d.path().string() + "/Jürgen Müller") + "/kavro.lock";
         },
         0},
        {"Japanese name",
         [](const TempDir& d) { return made(d.path().string() + "/日本 症例") + "/kavro.lock"; },
         0},
        // Said as too long where Windows takes no long paths (long paths not enabled).
        {"path beyond MAX_PATH", [](const TempDir& d) { return deepFolder(d) + "/kavro.lock"; },
         platform::longPathsEnabled() ? 0 : ENAMETOOLONG},
#ifdef _WIN32
        // The \\?\ form takes no "/" as a separator; the programs join the parts with "/".
        {"\\\\?\\ form",
         [](const TempDir& d) {
             return "\\\\?\\" + fs::absolute(d.path()).make_preferred().string() +
                    "/output/kavro.lock";
         },
         0},
#endif
        {"missing folder", [](const TempDir& d) { return d.path().string() + "/none/kavro.lock"; },
         ENOENT},
#ifdef _WIN32
        {"folder in the file's place",
         [](const TempDir& d) { return made(d.path().string() + "/kavro.lock"); }, EACCES},
#else
        {"folder in the file's place",
         [](const TempDir& d) { return made(d.path().string() + "/kavro.lock"); }, EISDIR},
        {"link in the file's place",
         [](const TempDir& d) {
             const std::string lock = d.path().string() + "/kavro.lock";
             fs::create_symlink(d.path() / "elsewhere", lock);
             return lock;
         },
         ELOOP},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        made(dir.path().string() + "/output");
        const std::string lockFile = c.lockFile(dir);
        EXPECT_EQ(platform::lockFileOpenable(lockFile), c.reason);
        platform::FileLock lock;
        EXPECT_EQ(lock.lock(lockFile), c.reason == 0 ? platform::FileLock::Outcome::locked
                                                     : platform::FileLock::Outcome::failed);
        if (c.reason == 0) {
            EXPECT_TRUE(fs::is_regular_file(platform::systemPath(lockFile)));
        } else {
            EXPECT_EQ(lock.error(), c.reason);
        }
    }
}

TEST(LockFile, openableWhileAnotherHoldsTheLock) {
    TempDir dir;
    const std::string lockFile = made(dir.path().string() + "/Jürgen Müller") + "/kavro.lock";
    platform::FileLock held;
    ASSERT_EQ(held.lock(lockFile), platform::FileLock::Outcome::locked);
    EXPECT_EQ(platform::lockFileOpenable(lockFile), 0);
    platform::FileLock second;
    EXPECT_EQ(second.lock(lockFile), platform::FileLock::Outcome::busy);
}

} // namespace
