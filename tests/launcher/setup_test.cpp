#include "core/error.h"
#include "launcher/recordingHost.h"
#include "launcher/setup.h"
#include "support/testSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using launcher_testing::packagedAt;
using launcher_testing::RecordingHost;
using Calls = std::vector<std::string>;

struct SetupRun {
    int status = -1;
    std::string out;
};

SetupRun runSetupOn(RecordingHost& host) {
    SetupRun run;
    run.status = launcher::runSetup(host);
    run.out = host.said;
    return run;
}

const std::map<std::string, int> python3Missing = {{"python3 --version", 127}};
const std::map<std::string, int> onlyPyLauncher = {{"python3 --version", 9009},
                                                   {"python --version", 9009}};
const std::map<std::string, int> noPython = {
    {"python3 --version", 127}, {"python --version", 1}, {"py -3 --version", 127}};

TEST(Setup, runsTheCommandsOfEachSystem) {
    const struct {
        const char* name;
        std::string system;
        launcher::Bundle bundle;
        std::map<std::string, int> statuses;
        std::string out;
        Calls calls;
        int status = 0;
    } cases[] = {
        {"Linux",
         "Linux",
         {},
         {},
         "Running setup for Linux\n",
         {"probe python3 --version", "run sudo apt update", "run sudo apt install python3-pip",
          "run sudo apt-get install qtcreator", "run python3 -m pip install -r requirements.txt"}},
        {"Linux, every command failing",
         "Linux",
         {},
         {{"sudo apt update", 100},
          {"sudo apt install python3-pip", 100},
          {"sudo apt-get install qtcreator", 1},
          {"python3 -m pip install -r requirements.txt", 1}},
         "Running setup for Linux\n"
         "Setup step failed (status 100): sudo apt update\n"
         "Setup step failed (status 100): sudo apt install python3-pip\n"
         "Setup step failed (status 1): sudo apt-get install qtcreator\n"
         "Setup step failed (status 1): python3 -m pip install -r requirements.txt\n",
         {"probe python3 --version", "run sudo apt update", "run sudo apt install python3-pip",
          "run sudo apt-get install qtcreator", "run python3 -m pip install -r requirements.txt"},
         launcher::setupFailed},
        {"Linux, one command failing",
         "Linux",
         {},
         {{"sudo apt-get install qtcreator", 100}},
         "Running setup for Linux\nSetup step failed (status 100): sudo apt-get install "
         "qtcreator\n",
         {"probe python3 --version", "run sudo apt update", "run sudo apt install python3-pip",
          "run sudo apt-get install qtcreator", "run python3 -m pip install -r requirements.txt"},
         launcher::setupFailed},
        {"Linux, only python answering",
         "Linux",
         {},
         python3Missing,
         "Running setup for Linux\n",
         {"probe python3 --version", "probe python --version", "run sudo apt update",
          "run sudo apt install python3-pip", "run sudo apt-get install qtcreator",
          "run python -m pip install -r requirements.txt"}},
        {"Linux, packaged",
         "Linux",
         packagedAt("/opt/kavro"),
         {},
         "Running setup for Linux\n",
         {"probe python3 --version", "run sudo apt update in /opt/kavro",
          "run sudo apt install python3-pip in /opt/kavro",
          "run sudo apt-get install qtcreator in /opt/kavro",
          "run python3 -m pip install -r requirements.txt in /opt/kavro"}},
        {"Windows",
         "Windows",
         {},
         {},
         "Running setup for Windows\n",
         {"probe python3 --version", "run python3 -m pip install -r requirements.txt"}},
        {"Windows, only python, packaged",
         "Windows",
         packagedAt("C:/KAVRO bundle"),
         python3Missing,
         "Running setup for Windows\n",
         {"probe python3 --version", "probe python --version",
          "run python -m pip install -r requirements.txt in C:/KAVRO bundle"}},
        {"Windows, only the py launcher, packaged",
         "Windows",
         packagedAt("C:/KAVRO bundle"),
         onlyPyLauncher,
         "Running setup for Windows\n",
         {"probe python3 --version", "probe python --version", "probe py -3 --version",
          "run py -3 -m pip install -r requirements.txt in C:/KAVRO bundle"}},
        {"macOS, unpackaged: plain name, current folder",
         "Darwin",
         {},
         {},
         "Running setup for MacOS\n",
         {"probe python3 --version", "run python3 -m ensurepip --upgrade",
          "run python3 -m pip install -U -r requirements.txt"}},
        {"macOS, packaged: full path, bundle folder",
         "Darwin",
         packagedAt("/Applications/KAVRO"),
         {},
         "Running setup for MacOS\n",
         {"probe python3 --version", "capture command -v python3",
          "run /usr/local/bin/python3 -m ensurepip --upgrade in /Applications/KAVRO",
          "run /usr/local/bin/python3 -m pip install -U -r requirements.txt in "
          "/Applications/KAVRO"}},
        {"unknown system",
         "FreeBSD",
         {},
         {},
         "Unknown Operating System\n",
         {"probe python3 --version"},
         launcher::setupFailed},
        {"no interpreter",
         "Linux",
         {},
         noPython,
         "No Python installation detected\n",
         {"probe python3 --version", "probe python --version", "probe py -3 --version"},
         launcher::setupFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        host.name = c.system;
        host.packagedIn = c.bundle;
        host.statusOf = c.statuses;
        const SetupRun run = runSetupOn(host);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(host.calls, c.calls);
    }
}

TEST(Setup, macOSLookupOfAPathWithBlanksQuotesIt) {
    RecordingHost host;
    host.name = "Darwin";
    host.packagedIn = packagedAt("/b");
    host.lookup = {0, "  /Users/a b/py's $(x)/python  \nsecond line\n"};
    host.statusOf = python3Missing;
    runSetupOn(host);
    // The shell of the machine the test runs on quotes it.
#ifdef _WIN32
    const std::string quoted = "^\"/Users/a b/py's $^(x^)/python^\"";
#else
    const std::string quoted = "'/Users/a b/py'\\''s $(x)/python'";
#endif
    const Calls expected = {"probe python3 --version", "probe python --version",
                            "capture command -v python",
                            "run " + quoted + " -m ensurepip --upgrade in /b",
                            "run " + quoted + " -m pip install -U -r requirements.txt in /b"};
    EXPECT_EQ(host.calls, expected);
}

TEST(Setup, aFailedMacOSLookupStopsBeforeAnyInstallation) {
    const struct {
        const char* name;
        launcher::ShellOutput lookup;
        const char* message;
    } cases[] = {
        {"lookup fails",
         {1, ""},
         "Unable to find the full path of python3: \"command -v python3\" ended with status 1"},
        {"lookup finds nothing",
         {0, " \n"},
         "Unable to find the full path of python3: \"command -v python3\" printed no path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        host.name = "Darwin";
        host.packagedIn = packagedAt("/b");
        host.lookup = c.lookup;
        EXPECT_RUN_ERROR(launcher::runSetup(host), c.message, 1);
        const Calls expected = {"probe python3 --version", "capture command -v python3"};
        EXPECT_EQ(host.calls, expected);
    }
}

} // namespace
