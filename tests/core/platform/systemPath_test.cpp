#include "core/platform/systemPath.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifdef _WIN32
#include "core/platform/windowsError.h"
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

TEST(SystemPath, namesTheFileTheUtf8PathNames) {
#ifdef _WIN32
    EXPECT_EQ(platform::systemPath("C:/Fälle/日本 症例/output/").native(),
              L"C:\\F\u00E4lle\\\u65E5\u672C \u75C7\u4F8B\\output\\");
    // The \\?\ form takes no "/": the system's separator in its place.
    EXPECT_EQ(platform::systemPath(R"(\\?\C:\cases\case/output/kavro.lock)").native(),
              LR"(\\?\C:\cases\case\output\kavro.lock)");
#else
    EXPECT_EQ(platform::systemPath("/tmp/Fälle/日本 症例/output/").native(),
              "/tmp/Fälle/日本 症例/output/");
    EXPECT_EQ(platform::systemPath(R"(a\b)").native(), R"(a\b)");
#endif
}

TEST(SystemPath, refusesOnlyPathsTheSystemTakesForNoFile) {
    struct Case {
        std::string path;
        bool refusedOnWindows;
    };
    const std::vector<Case> cases = {
        {R"(\\?\C:\cases\case/output/kavro.lock)", true},
        {R"(\\?\C:\cases\case\output\kavro.lock)", false},
        {"C:\\cases\\case/output/kavro.lock", false},
        {"cases/Jürgen Müller/output/kavro.lock", false},
        // Refused for its length where the system takes no long paths.
        {"C:\\" + std::string(300, 'a') + "\\kavro.lock", !platform::longPathsEnabled()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
#ifdef _WIN32
        const bool refused = c.refusedOnWindows;
#else
        const bool refused = false;
#endif
        EXPECT_EQ(platform::systemRefusal(c.path).empty(), !refused);
    }
}

#ifdef _WIN32

TEST(PathErrors, tooLongOnlyWhereTheSystemTakesNoLongPaths) {
    const std::wstring longPath = L"C:\\" + std::wstring(300, L'a');
    const std::wstring verbatim = L"\\\\?\\" + longPath;
    const std::wstring shortPath = L"C:\\case";
    struct Case {
        unsigned long error;
        std::wstring path;
        bool longPathsEnabled;
        int reason;
    };
    const std::vector<Case> cases = {
        {ERROR_PATH_NOT_FOUND, longPath, false, ENAMETOOLONG},
        {ERROR_FILE_NOT_FOUND, longPath, false, ENAMETOOLONG},
        {ERROR_FILENAME_EXCED_RANGE, longPath, false, ENAMETOOLONG},
        {ERROR_PATH_NOT_FOUND, longPath, true, ENOENT},
        {ERROR_PATH_NOT_FOUND, verbatim, false, ENOENT},
        {ERROR_PATH_NOT_FOUND, shortPath, false, ENOENT},
        {ERROR_ACCESS_DENIED, longPath, false, EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.error << " " << c.path.size() << " " << c.longPathsEnabled);
        EXPECT_EQ(platform::errnoOfPathError(c.error, c.path, c.longPathsEnabled), c.reason);
        EXPECT_EQ(platform::tooLongForWindows(c.path, c.longPathsEnabled),
                  c.path == longPath && !c.longPathsEnabled);
    }
}

#endif

} // namespace
