#include "launcher/fakeTools.h"
#include "launcher/platform.h"
#include "support/testSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using launcher::captureShell;
using launcher::quoteForShell;
using launcher::runShell;
using testing_support::readFile;
using testing_support::TempDir;

TEST(QuoteForShell, leavesPlainWordsAlone) {
#ifdef _WIN32
    const std::string words[] = {
        "python3", "-m", "requirements.txt", "C:\\Python312\\python.exe", "--version", "a,b:c@e+g"};
#else
    const std::string words[] = {"python3",          "-m",        "requirements.txt",
                                 "/usr/bin/python3", "--version", "a=b,c:d@e%f+g"};
#endif
    for (const std::string& word : words) {
        SCOPED_TRACE(word);
        EXPECT_EQ(quoteForShell(word), word);
    }
}

// What the quoting writes. A folder name as cmd.exe's completion writes it, "C:\My cases\", keeps
// its trailing backslash: in front of the closing quote it is doubled, else the C runtime of the
// program started would read "\"" as a quote inside the argument and run it on.
TEST(QuoteForShell, writesEachArgumentForThisSystemsShell) {
    const struct {
        std::string argument;
        std::string quoted;
    } cases[] = {
#ifdef _WIN32
        {"C:\\My cases\\", "^\"C:\\My cases\\\\^\""},
        {"C:\\My cases\\\\", "^\"C:\\My cases\\\\\\\\^\""},
        {"C:\\cases\\", "C:\\cases\\"}, // unquoted: its backslashes stay as they are
        {"a\\b c", "^\"a\\b c^\""},     // a backslash inside counts for nothing
        {"say \"hi\"", "^\"say \\^\"hi\\^\"^\""},
        {"a\\\"b", "^\"a\\\\\\^\"b^\""}, // before an inner quote: doubled, and the quote escaped
        {"", "^\"^\""},
        {"100% & (x)", "^\"100^% ^& ^(x^)^\""},
#else
        {"/home/me/My cases/", "'/home/me/My cases/'"},
        {"C:\\My cases\\", "'C:\\My cases\\'"},
        {"it's", "'it'\\''s'"},
        {"", "''"},
        {"$HOME `x` \"q\"", "'$HOME `x` \"q\"'"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(quoteForShell(c.argument), c.quoted);
    }
}

TEST(QuoteForShell, theShellGivesBackExactlyTheArgument) {
    TempDir dir;
    const std::string marker = (dir.path() / "ran").string();
    // Each argument goes through the shell to the stand-in program, which records what it got.
    const launcher_testing::FakeTools fakes(dir.path() / "bin", dir.path() / "calls.log");
    fakes.add("echoargs", 0, 0);
    const std::string program = (fakes.folder() / "echoargs").string();
#ifdef _WIN32
    // Windows file names hold no '"', and cmd.exe ends a command at a line break.
    const std::string arguments[] = {
        "",
        "two words",
        "it's",
        "\"double\" \\back\\slash\\",
        "trailing\\",
        "C:\\My cases\\",
        "two trailing\\\\",
        "100% %PATH% %% %=x%",
        "a & mkdir " + marker,
        "a | mkdir " + marker + " > x < y",
        "^caret ^& (x) !PATH! #x",
        "C:\\Program Files (x86)\\Python 3\\python.exe",
    };
#else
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
#endif
    std::string expected;
    for (const std::string& argument : arguments) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(runShell(quoteForShell(program) + " " + quoteForShell(argument), dir.path()), 0);
        expected +=
            "echoargs [" + argument + "] in " + launcher_testing::physical(dir.path()) + "\n";
    }
    EXPECT_EQ(readFile(dir.path() / "calls.log"), expected);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a quoted argument ran a command";
}

// A command of this system's shell and its exit status.
struct ShellCase {
    std::string command;
    int status;
};

TEST(RunShell, givesTheCommandsExitStatus) {
#ifdef _WIN32
    const ShellCase cases[] = {{"exit 0", 0},
                               {"exit 3", 3},
                               {"cd no-such-folder-anywhere 2>NUL", 1},
                               {"no-such-program-anywhere 2>NUL", 9009}};
#else
    const ShellCase cases[] = {{"true", 0},
                               {"exit 3", 3},
                               {"false", 1},
                               {"kill -TERM $$", 128 + 15},
                               {"no-such-program-anywhere 2>/dev/null", 127}};
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(runShell(c.command), c.status);
    }
}

#ifdef _WIN32
const std::string printFolder = "cd";
const std::string lineEnd = "\r\n";
const std::string makeMarker = "mkdir ";
const std::string oddFolder = "a folder; with %odd% 'names' & (x) ^y";
#else
const std::string printFolder = "pwd -P";
const std::string lineEnd = "\n";
const std::string makeMarker = "touch ";
const std::string oddFolder = "a folder; with $(odd) 'names'";
#endif

TEST(RunShell, runsInTheGivenFolderAndLeavesTheCallersFolder) {
    TempDir dir;
    const auto folder = dir.path() / oddFolder;
    std::filesystem::create_directories(folder);
    const auto before = std::filesystem::current_path();

    EXPECT_EQ(runShell(printFolder + " > where.txt", folder), 0);

    EXPECT_EQ(readFile(folder / "where.txt"),
              std::filesystem::canonical(folder).string() + lineEnd);
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(RunShell, aFolderThatCannotBeEnteredRunsNothing) {
    TempDir dir;
    const std::string marker = (dir.path() / "ran").string();
    EXPECT_EQ(runShell(makeMarker + marker, dir.path() / "missing"), 127);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(CaptureShell, collectsStandardOutputAndStatus) {
#ifdef _WIN32
    const auto result = captureShell("echo first& echo second& exit 4");
#else
    const auto result = captureShell("echo first; echo second; exit 4");
#endif
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.out, "first" + lineEnd + "second" + lineEnd);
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

TEST(OperatingSystemName, namesTheSystemItWasBuiltFor) {
#if defined(_WIN32)
    EXPECT_EQ(launcher::operatingSystemName(), launcher::windowsName);
#elif defined(__APPLE__)
    EXPECT_EQ(launcher::operatingSystemName(), launcher::macName);
#elif defined(__linux__)
    EXPECT_EQ(launcher::operatingSystemName(), launcher::linuxName);
#else
    GTEST_SKIP() << "a system the launcher does not tell apart";
#endif
}

} // namespace
