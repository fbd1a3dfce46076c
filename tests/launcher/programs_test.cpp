// The built `setup` and `kavro` programs, started for real with fake interpreters and a fake
// sudo first on PATH, or alone on it.
#include "core/platform/executablePath.h"
#include "core/version.h"
#include "launcher/fakeTools.h"
#include "launcher/host.h"
#include "launcher/setup.h"
#include "support/testSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using launcher_testing::FakeTools;
using launcher_testing::InFolder;
using launcher_testing::PathFirst;
using launcher_testing::physical;
using testing_support::runProgram;
using testing_support::TempDir;
using Calls = std::vector<std::string>;

// A folder name that breaks any command line it enters unquoted (a Windows name holds no '"').
#ifdef _WIN32
const std::string oddName = "odd dir & mkdir INJECTED & 'q' %PATH% ^x (y) !z #x";
#else
const std::string oddName = "odd dir $(touch INJECTED); 'q' \"d\" `touch INJECTED` & #x";
#endif

void writeFileAt(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << content;
}

// A copy of the program `program` as `name` in a bundle at `folder`: main.py and the engine
// beside it when `complete`.
std::filesystem::path makeBundle(const std::filesystem::path& folder, const std::string& program,
                                 const std::string& name, bool complete) {
    std::filesystem::create_directories(folder / "core");
    const auto copy = folder / (name + std::string(platform::executableSuffix));
    std::filesystem::copy_file(program, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    if (complete) {
        writeFileAt(folder / "main.py", "print('front end')\n");
        writeFileAt(folder / launcher::engineInBundle(), "engine");
    }
    return copy;
}

struct Interpreters {
    const char* name;
    int python3;
    int python;
};

TEST(SetupProgram, installsWithTheInterpreterThatAnswersAndRunsEveryCommand) {
    const Interpreters cases[] = {
        {"both answer", 0, 0}, {"only python", 1, 0}, {"neither", 127, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const FakeTools fakes(dir.path() / "bin", dir.path() / "calls.log");
        fakes.add("python3", c.python3, 1);
        fakes.add("python", c.python, 1);
        fakes.add("sudo", 0, 1); // every system-package command fails
        const PathFirst path(fakes.folder());
        std::filesystem::create_directories(dir.path() / "work");
        const InFolder in(dir.path() / "work");
        const std::string where = " in " + physical(dir.path() / "work");

        const auto result = runProgram(KAVRO_SETUP_PATH, {});

        // Every step runs, then the failed ones are named; a setup that failed ends with 1.
        EXPECT_EQ(result.status, 1);
        const std::string used = c.python3 == 0 ? "python3" : "python";
        Calls expected = {"python3 [--version]" + where};
        // The probes' version lines are discarded.
        std::string out;
        if (c.python3 != 0) {
            expected.push_back("python [--version]" + where);
        }
        if (c.python3 == 0 || c.python == 0) {
#ifdef _WIN32
            out += "Running setup for Windows\n";
#else
            expected.insert(expected.end(), {"sudo [apt] [update]" + where,
                                             "sudo [apt] [install] [python3-pip]" + where,
                                             "sudo [apt-get] [install] [qtcreator]" + where});
            out += "Running setup for Linux\n"
                   "Setup step failed (status 1): sudo apt update\n"
                   "Setup step failed (status 1): sudo apt install python3-pip\n"
                   "Setup step failed (status 1): sudo apt-get install qtcreator\n";
#endif
            expected.push_back(used + " [-m] [pip] [install] [-r] [requirements.txt]" + where);
            out +=
                "Setup step failed (status 1): " + used + " -m pip install -r requirements.txt\n";
        } else {
            out += "No Python installation detected\n";
        }
        EXPECT_EQ(fakes.calls(), expected);
        EXPECT_EQ(result.out, out);
    }
}

TEST(SetupProgram, packagedInstallsTheBundlesPackageList) {
    TempDir dir;
    const FakeTools fakes(dir.path() / "bin", dir.path() / "calls.log");
    fakes.add("python3", 0, 0);
    fakes.add("sudo", 0, 0);
    const auto bundle = dir.path() / oddName;
    const auto setup = makeBundle(bundle, KAVRO_SETUP_PATH, "setup", true);
    std::filesystem::create_directories(dir.path() / "elsewhere");
    const PathFirst path(fakes.folder());
    const InFolder in(dir.path() / "elsewhere");

    const auto result = runProgram(setup.string(), {});

    EXPECT_EQ(result.status, 0);
    const Calls calls = fakes.calls();
#ifdef _WIN32
    ASSERT_EQ(calls.size(), 2u); // the probe and the package list
#else
    ASSERT_EQ(calls.size(), 5u); // the probe, three system steps and the package list
#endif
    EXPECT_EQ(calls.back(),
              "python3 [-m] [pip] [install] [-r] [requirements.txt] in " + physical(bundle));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere" / "INJECTED"));
}

TEST(KavroProgram, startsTheFrontEndInTheBundleOrTheCurrentFolder) {
    const struct {
        const char* name;
        bool copied;   // started as a copy inside a bundle folder
        bool complete; // that folder holds main.py and the engine
    } cases[] = {
        {"unpackaged build", false, false},
        {"packaged, started from another folder", true, true},
        {"copy without main.py and engine is unpackaged", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const FakeTools fakes(dir.path() / "bin", dir.path() / "calls.log");
        fakes.add("python3", 0, 7);
        fakes.add("python", 0, 0);
        const auto bundle = dir.path() / oddName;
        const std::string program =
            c.copied ? makeBundle(bundle, KAVRO_LAUNCHER_PATH, "kavro", c.complete).string()
                     : std::string(KAVRO_LAUNCHER_PATH);
        const auto elsewhere = dir.path() / "elsewhere";
        std::filesystem::create_directories(elsewhere);
        // The folder it is started in holds a front end of its own.
        std::ofstream(elsewhere / "main.py") << "";
        const PathFirst path(fakes.folder());
        const InFolder in(elsewhere);

        const auto result = runProgram(program, {});

        const std::string where = c.complete ? physical(bundle) : physical(elsewhere);
        // The build folder's launcher names the engine built beside it to the front end.
        const std::string engine =
            c.copied ? ""
                     : " with KAVRO_ENGINE=" +
                           (std::filesystem::path(physical(
                                std::filesystem::path(KAVRO_LAUNCHER_PATH).parent_path())) /
                            ("kavro-engine" + std::string(platform::executableSuffix)))
                               .string();
        const Calls expected = {"python3 [--version] in " + physical(elsewhere),
                                "python3 [main.py] in " + where + engine};
        EXPECT_EQ(fakes.calls(), expected);
        EXPECT_EQ(result.status, 7) << "the front end's exit status";
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "INJECTED"));
        EXPECT_FALSE(std::filesystem::exists(bundle / "INJECTED"));
    }
}

TEST(KavroProgram, withoutInterpreterSaysSoAndFails) {
    TempDir dir;
    const FakeTools fakes(dir.path() / "bin", dir.path() / "calls.log");
    fakes.add("python3", 1, 0);
    fakes.add("python", 127, 0);
    const PathFirst path(fakes.folder());
    const InFolder in(dir.path());

    const auto result = runProgram(KAVRO_LAUNCHER_PATH, {});

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "No Python installation detected\n");
    EXPECT_EQ(fakes.calls().size(), 2u) << "nothing but the two probes ran";
}

// The engine named to the front end by the build folder's launcher, as the fake records it.
std::string engineBesideTheLauncher() {
    const auto folder =
        std::filesystem::path(physical(std::filesystem::path(KAVRO_LAUNCHER_PATH).parent_path()));
    return " with KAVRO_ENGINE=" +
           (folder / ("kavro-engine" + std::string(platform::executableSuffix))).string();
}

// python.org's Windows installer puts the py launcher in the Windows folder, and python3 and
// python on PATH only when asked to: with py alone both programs use "py -3". With none of the
// three the user reads one line, and nothing of the shell's complaints about the programs it
// could not find ("'python3' is not recognized ...", "python3: not found").
TEST(LauncherPrograms, fallBackOnThePyLauncherAndKeepTheShellsComplaintsOut) {
    const struct {
        const char* name;
        const char* program;
        bool py; // the only interpreter on PATH is a fake py
        int status;
        std::string out;
        Calls calls; // after the probe of py, in the current folder
    } cases[] = {
        {"kavro, only py",
         KAVRO_LAUNCHER_PATH,
         true,
         7,
         "",
         {"py [-3] [main.py]" + std::string(" in %") + engineBesideTheLauncher()}},
        {"kavro, no interpreter",
         KAVRO_LAUNCHER_PATH,
         false,
         1,
         "No Python installation detected\n",
         {}},
#ifdef _WIN32
        {"setup, only py",
         KAVRO_SETUP_PATH,
         true,
         1,
         "Running setup for Windows\n"
         "Setup step failed (status 7): py -3 -m pip install -r requirements.txt\n",
         {"py [-3] [-m] [pip] [install] [-r] [requirements.txt] in %"}},
#else
        {"setup, only py",
         KAVRO_SETUP_PATH,
         true,
         1,
         "Running setup for Linux\n"
         "Setup step failed (status 7): py -3 -m pip install -r requirements.txt\n",
         {"sudo [apt] [update] in %", "sudo [apt] [install] [python3-pip] in %",
          "sudo [apt-get] [install] [qtcreator] in %",
          "py [-3] [-m] [pip] [install] [-r] [requirements.txt] in %"}},
#endif
        {"setup, no interpreter",
         KAVRO_SETUP_PATH,
         false,
         1,
         "No Python installation detected\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const FakeTools fakes(dir.path() / "bin", dir.path() / "calls.log");
        if (c.py) {
            fakes.add("py", 0, 7);
        }
        fakes.add("sudo", 0, 0);
        const auto work = dir.path() / "work";
        std::filesystem::create_directories(work);
        std::ofstream(work / "main.py") << "";
        const PathFirst path(fakes.folder(), true);
        const InFolder in(work);

        const auto result = runProgram(c.program, {});

        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        Calls expected;
        if (c.py) {
            expected.push_back("py [-3] [--version] in %");
        }
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        for (std::string& call : expected) {
            call.replace(call.find('%'), 1, physical(work));
        }
        EXPECT_EQ(fakes.calls(), expected);
    }
}

// The macOS branch on this machine's real shell: the interpreter's full path lies in a folder
// whose name holds blanks and shell characters, and goes quoted into both command lines.
class PretendMac : public launcher::NativeHost {
public:
    explicit PretendMac(launcher::Bundle bundle)
        : launcher::NativeHost(nullptr), pretendBundle_(std::move(bundle)) {}
    std::string systemName() const override { return std::string(launcher::macName); }
    launcher::Bundle bundle() const override { return pretendBundle_; }

private:
    launcher::Bundle pretendBundle_;
};

TEST(KavroProgram, versionIsPrintedWithoutStartingTheFrontEnd) {
    TempDir dir;
    const FakeTools fakes(dir.path() / "bin", dir.path() / "calls.log");
    fakes.add("python3", 0, 0);
    const PathFirst path(fakes.folder());
    const auto result = runProgram(KAVRO_LAUNCHER_PATH, {"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "kavro " + std::string(projectVersion) + "\n");
    EXPECT_TRUE(fakes.calls().empty());
}

// Asking either program for help or giving it an unknown option starts nothing: no interpreter,
// no sudo.
TEST(LauncherPrograms, helpAndUnknownOptionsRunNoCommand) {
    const struct {
        const char* program;
        std::vector<std::string> args;
        int status;
        std::string out; // a line of the help page on standard output, or "" for none
        std::string err; // the start of standard error, or "" for nothing
    } cases[] = {
        {KAVRO_LAUNCHER_PATH, {"--help"}, 0, "names the kavro-engine beside it", ""},
        {KAVRO_SETUP_PATH, {"-h"}, 0, "sudo apt update", ""},
        {KAVRO_LAUNCHER_PATH, {"--bogus"}, 1, "", "kavro: Flag could not be matched: bogus\n"},
        {KAVRO_SETUP_PATH, {"requirements.txt"}, 1, "", "setup: Passed in argument, but no "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args.front());
        TempDir dir;
        const FakeTools fakes(dir.path() / "bin", dir.path() / "calls.log");
        fakes.add("python3", 0, 0);
        fakes.add("sudo", 0, 0);
        const PathFirst path(fakes.folder());
        const InFolder in(dir.path());

        const auto result = runProgram(c.program, c.args);

        EXPECT_EQ(result.status, c.status);
        if (c.out.empty()) {
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
        }
        EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(result.err.empty(), c.err.empty()) << result.err;
        EXPECT_TRUE(fakes.calls().empty());
    }
}

TEST(SetupProgram, macOSFullPathWithShellCharactersIsQuoted) {
#ifdef _WIN32
    GTEST_SKIP() << "the macOS branch looks the interpreter up with the POSIX shell's command -v";
#endif
    TempDir dir;
    const FakeTools fakes(dir.path() / oddName / "bin", dir.path() / "calls.log");
    fakes.add("python3", 0, 0);
    const auto bundle = dir.path() / "bundle";
    std::filesystem::create_directories(bundle);
    const PathFirst path(fakes.folder());
    const InFolder in(dir.path());
    PretendMac host({true, bundle});

    testing::internal::CaptureStdout();
    const int status = launcher::runSetup(host);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "Running setup for MacOS\n");
    const Calls expected = {"python3 [--version] in " + physical(dir.path()),
                            "python3 [-m] [ensurepip] [--upgrade] in " + physical(bundle),
                            "python3 [-m] [pip] [install] [-U] [-r] [requirements.txt] in " +
                                physical(bundle)};
    EXPECT_EQ(fakes.calls(), expected);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "INJECTED"));
    EXPECT_FALSE(std::filesystem::exists(bundle / "INJECTED"));
}

} // namespace
