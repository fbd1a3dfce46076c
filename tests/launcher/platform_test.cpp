#include "launcher/platform.h"
#include "support/testSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using launcher::captureShell;
using launcher::quoteForShell;
using launcher::runShell;
using testing_support::readFile;
using testing_support::TempDir;

TEST(QuoteForShell, leavesPlainWordsAlone) {
    for (const std::string word :
         {"python3", "-m", "requirements.txt", "/usr/bin/python3", "--version", "a=b,c:d@e%f+g"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(quoteForShell(word), word);
    }
}

TEST(QuoteForShell, theShellGivesBackExactlyTheArgument) {
    TempDir dir;
    const std::string marker = (dir.path() / "ran").string();
    const std::string arguments[] = {
        "",
        "two words",
        "it's",
        "'",
        "$(touch " + marker + ")",
        "`touch " + marker + "`",
        "a; touch " + marker,
        "a && touch " + marker + " | cat &",
        "\"double\" \\back\\slash\\",
        "*?[a-z] ~ $HOME ${PATH} !1 #x",
        "line\nbreak\ttab",
        "/opt/my kavro (copy)/bin/python3",
    };
    for (const std::string& argument : arguments) {
        SCOPED_TRACE(argument);
        const auto result = captureShell("printf '%s|' " + quoteForShell(argument));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, argument + "|");
    }
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a quoted argument ran a command";
}

TEST(RunShell, givesTheCommandsExitStatus) {
    const struct {
        const char* command;
        int status;
    } cases[] = {{"true", 0},
                 {"exit 3", 3},
                 {"false", 1},
                 {"kill -TERM $$", 128 + 15},
                 {"no-such-program-anywhere 2>/dev/null", 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(runShell(c.command), c.status);
    }
}

TEST(RunShell, runsInTheGivenFolderAndLeavesTheCallersFolder) {
    TempDir dir;
    const auto folder = dir.path() / "a folder; with $(odd) 'names'";
    std::filesystem::create_directories(folder);
    const auto before = std::filesystem::current_path();

    EXPECT_EQ(runShell("pwd -P > where.txt", folder), 0);

    EXPECT_EQ(readFile(folder / "where.txt"), std::filesystem::canonical(folder).string() + "\n");
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(RunShell, aFolderThatCannotBeEnteredRunsNothing) {
    TempDir dir;
    const std::string marker = (dir.path() / "ran").string();
    EXPECT_EQ(runShell("touch " + marker, dir.path() / "missing"), 127);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(CaptureShell, collectsStandardOutputAndStatus) {
    const auto result = captureShell("echo first; echo second; exit 4");
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.out, "first\nsecond\n");
}

TEST(LocateBundle, packagedOnlyWithMainScriptAndEngine) {
    const struct {
        const char* name;
        bool mainScript;
        bool engine;
        bool engineIsFolder;
        bool packaged;
    } cases[] = {
        {"complete bundle", true, true, false, true},
        {"no engine", true, false, false, false},
        {"no main.py", false, true, false, false},
        {"engine is a folder", true, false, true, false},
        {"empty folder", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.mainScript) {
            dir.write("main.py", "print('front end')\n");
        }
        if (c.engine) {
            dir.write(launcher::engineInBundle().string(), "engine");
        }
        if (c.engineIsFolder) {
            std::filesystem::create_directories(dir.path() / launcher::engineInBundle());
        }
        const launcher::Bundle bundle = launcher::locateBundle(dir.path());
        EXPECT_EQ(bundle.packaged, c.packaged);
        EXPECT_EQ(bundle.folder, c.packaged ? dir.path() : std::filesystem::path());
    }
}

#ifdef __linux__
TEST(OperatingSystemName, namesLinux) {
    EXPECT_EQ(launcher::operatingSystemName(), launcher::linuxName);
}
#endif

} // namespace
