#include "launcher/frontend.h"
#include "launcher/recordingHost.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using launcher_testing::packagedAt;
using launcher_testing::RecordingHost;
using Calls = std::vector<std::string>;

TEST(LaunchFrontend, startsMainScriptWhereTheBundleIs) {
    const struct {
        const char* name;
        std::string system;
        launcher::Bundle bundle;
        std::map<std::string, int> statuses;
        int status;
        std::string out;
        Calls calls;
    } cases[] = {
        {"unpackaged: current folder",
         "Linux",
         {},
         {},
         0,
         "",
         {"probe python3 --version", "run python3 main.py"}},
        {"packaged: bundle folder",
         "Linux",
         packagedAt("/opt/my kavro"),
         {},
         0,
         "",
         {"probe python3 --version", "run python3 main.py in /opt/my kavro"}},
        {"only python answering",
         "Windows",
         packagedAt("C:/kavro"),
         {{"python3 --version", 9009}},
         0,
         "",
         {"probe python3 --version", "probe python --version", "run python main.py in C:/kavro"}},
        {"macOS packaged: full path",
         "Darwin",
         packagedAt("/Applications/KAVRO"),
         {},
         0,
         "",
         {"probe python3 --version", "capture command -v python3",
          "run /usr/local/bin/python3 main.py in /Applications/KAVRO"}},
        {"macOS unpackaged: plain name",
         "Darwin",
         {},
         {},
         0,
         "",
         {"probe python3 --version", "run python3 main.py"}},
        {"front end's status is the launcher's",
         "Linux",
         {},
         {{"python3 main.py", 3}},
         3,
         "",
         {"probe python3 --version", "run python3 main.py"}},
        {"only the py launcher answering",
         "Windows",
         packagedAt("C:/kavro"),
         {{"python3 --version", 9009}, {"python --version", 9009}},
         0,
         "",
         {"probe python3 --version", "probe python --version", "probe py -3 --version",
          "run py -3 main.py in C:/kavro"}},
        {"no interpreter",
         "Linux",
         packagedAt("/opt/kavro"),
         {{"python3 --version", 127}, {"python --version", 127}, {"py -3 --version", 127}},
         1,
         "No Python installation detected\n",
         {"probe python3 --version", "probe python --version", "probe py -3 --version"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        host.name = c.system;
        host.packagedIn = c.bundle;
        host.statusOf = c.statuses;
        const int status = launcher::launchFrontend(host);
        EXPECT_EQ(host.said, c.out);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(host.calls, c.calls);
    }
}

// Started outside a bundle in a folder without main.py, the launcher says where to start it and
// runs nothing; a bundle has its own front end wherever it is started from.
TEST(LaunchFrontend, saysWhereToStartItWithoutAFrontEndInTheCurrentFolder) {
    RecordingHost host;
    host.frontEnd = false;
    EXPECT_EQ(launcher::launchFrontend(host), 1);
    EXPECT_EQ(host.said, std::string(launcher::noFrontEndHere) + "\n");
    EXPECT_EQ(host.calls, (Calls{"probe python3 --version"}));

    RecordingHost packaged;
    packaged.frontEnd = false;
    packaged.packagedIn = packagedAt("/opt/kavro");
    EXPECT_EQ(launcher::launchFrontend(packaged), 0);
    EXPECT_EQ(packaged.calls,
              (Calls{"probe python3 --version", "run python3 main.py in /opt/kavro"}));
}

// Started from a build folder, the front end of the source tree is told where the engine is;
// from a bundle it finds the bundle's own.
TEST(LaunchFrontend, namesTheEngineBesideAnUnpackagedLauncher) {
    RecordingHost host;
    host.engineBeside = "/src/build/kavro-engine";
    EXPECT_EQ(launcher::launchFrontend(host), 0);
    EXPECT_EQ(host.calls,
              (Calls{"probe python3 --version", "offer KAVRO_ENGINE=/src/build/kavro-engine",
                     "run python3 main.py"}));

    RecordingHost packaged;
    packaged.packagedIn = packagedAt("/opt/kavro");
    packaged.engineBeside = "/opt/kavro/kavro-engine";
    EXPECT_EQ(launcher::launchFrontend(packaged), 0);
    EXPECT_EQ(packaged.calls,
              (Calls{"probe python3 --version", "run python3 main.py in /opt/kavro"}));
}

} // namespace
