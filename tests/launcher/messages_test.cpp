// Where the messages of the launcher programs go: every one through the host, which shows it on
// standard output or error, in the console of the program that started it, or in a message box
// when it has no console (kavro.exe started from Explorer).
#include "core/version.h"
#include "launcher/frontend.h"
#include "launcher/platform.h"
#include "launcher/recordingHost.h"
#include "launcher/setup.h"
#include "support/testSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using launcher_testing::packagedAt;
using launcher_testing::RecordingHost;
using Calls = std::vector<std::string>;

const std::map<std::string, int> noPython = {
    {"python3 --version", 127}, {"python --version", 127}, {"py -3 --version", 9009}};

// The help page, the version, a refused option, a missing interpreter and a failed lookup each
// reach the user through the host, whatever the program's console: what a host that shows
// messages in a box would show. Only setup holds its window at the end, whatever ended it.
TEST(LauncherPrograms, everyMessageGoesThroughTheHost) {
    const struct {
        const char* name;
        const launcher::LauncherProgram& program;
        std::vector<const char*> args;
        std::string system;
        std::map<std::string, int> statuses;
        int status;
        std::string said;      // the start of what was said, or "" for nothing
        std::string saidError; // the start of what was said as an error, or "" for nothing
    } cases[] = {
        {"kavro --help",
         launcher::kavroProgram,
         {"--help"},
         "Linux",
         {},
         0,
         "  kavro {OPTIONS}\n\n    Starts the KAVRO window (main.py)",
         ""},
        {"kavro --version",
         launcher::kavroProgram,
         {"--version"},
         "Linux",
         {},
         0,
         "kavro " + std::string(projectVersion) + "\n",
         ""},
        {"kavro --bogus",
         launcher::kavroProgram,
         {"--bogus"},
         "Linux",
         {},
         1,
         "",
         "kavro: Flag could not be matched: bogus\n  kavro {OPTIONS}\n"},
        {"kavro without an interpreter",
         launcher::kavroProgram,
         {},
         "Windows",
         noPython,
         1,
         "No Python installation detected\n",
         ""},
        {"kavro, failed macOS lookup",
         launcher::kavroProgram,
         {},
         "Darwin",
         {},
         1,
         "",
         "Unable to find the full path of python3: \"command -v python3\" printed no path\n"},
        {"setup --help",
         launcher::setupProgram,
         {"--help"},
         "Linux",
         {},
         0,
         "  setup {OPTIONS}\n\n    Installs the Python packages",
         ""},
        {"setup without an interpreter",
         launcher::setupProgram,
         {},
         "Windows",
         noPython,
         1,
         "No Python installation detected\n",
         ""},
        {"setup, failed step",
         launcher::setupProgram,
         {},
         "Windows",
         {{"python3 -m pip install -r requirements.txt", 2}},
         1,
         "Running setup for Windows\n"
         "Setup step failed (status 2): python3 -m pip install -r requirements.txt\n",
         ""},
        {"setup, failed macOS lookup",
         launcher::setupProgram,
         {},
         "Darwin",
         {},
         1,
         "",
         "Unable to find the full path of python3: \"command -v python3\" printed no path\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        host.name = c.system;
        host.statusOf = c.statuses;
        host.packagedIn = packagedAt("/b");
        host.lookup = {0, ""};
        std::vector<const char*> argv = {c.program.name.data()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = launcher::runLauncherProgram(host, c.program,
                                                        static_cast<int>(argv.size()), argv.data());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(status, c.status);
        EXPECT_EQ(host.said.substr(0, c.said.size()), c.said);
        EXPECT_EQ(host.said.empty(), c.said.empty()) << host.said;
        EXPECT_EQ(host.saidError.substr(0, c.saidError.size()), c.saidError);
        EXPECT_EQ(host.saidError.empty(), c.saidError.empty()) << host.saidError;
        EXPECT_EQ(out + err, "") << "written past the host";
        const bool held = !host.calls.empty() && host.calls.back() == "hold window";
        EXPECT_EQ(held, &c.program == &launcher::setupProgram);
    }
}

TEST(ChooseMessageRoute, looksForAConsoleOnlyWhenTheStreamLeadsNowhere) {
    const struct {
        bool streamOpen;
        bool consoleReached;
        launcher::MessageRoute route;
        bool asked; // whether the console was looked for
    } cases[] = {
        {true, true, launcher::MessageRoute::stream, false},
        {true, false, launcher::MessageRoute::stream, false},
        {false, true, launcher::MessageRoute::console, true},
        {false, false, launcher::MessageRoute::messageBox, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "open " << c.streamOpen << ", console " << c.consoleReached);
        bool asked = false;
        const auto route = launcher::chooseMessageRoute(c.streamOpen, [&] {
            asked = true;
            return c.consoleReached;
        });
        EXPECT_EQ(route, c.route);
        EXPECT_EQ(asked, c.asked);
    }
}

// What standard output leads to while a case runs: a file, the null device, nothing at all (a
// windowed program started from Explorer) or a handle closed since.
enum class Output { file, nullDevice, none, closed };

#ifdef _WIN32

// Puts a handle of the kind `output` in place of standard output until the guard goes.
class OutputAs {
public:
    OutputAs(Output output, const std::filesystem::path& file)
        : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
        HANDLE handle = nullptr;
        if (output != Output::none) {
            const std::wstring name = output == Output::nullDevice ? L"NUL" : file.wstring();
            handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        if (output == Output::closed) {
            CloseHandle(handle);
        } else if (handle != nullptr) {
            opened_ = handle;
        }
        SetStdHandle(STD_OUTPUT_HANDLE, handle);
    }
    ~OutputAs() {
        SetStdHandle(STD_OUTPUT_HANDLE, saved_);
        if (opened_ != nullptr) {
            CloseHandle(opened_);
        }
    }
    OutputAs(const OutputAs&) = delete;
    OutputAs& operator=(const OutputAs&) = delete;

private:
    HANDLE saved_;
    HANDLE opened_ = nullptr;
};

#else

// Puts a descriptor of the kind `output` in place of standard output until the guard goes.
class OutputAs {
public:
    OutputAs(Output output, const std::filesystem::path& file) {
        std::fflush(stdout);
        saved_ = ::dup(1);
        ::close(1);
        if (output == Output::file || output == Output::nullDevice) {
            const int fd = ::open(output == Output::file ? file.c_str() : "/dev/null",
                                  O_WRONLY | O_CREAT, 0600);
            if (fd != 1) {
                ::dup2(fd, 1);
                ::close(fd);
            }
        }
    }
    ~OutputAs() {
        ::dup2(saved_, 1);
        ::close(saved_);
    }
    OutputAs(const OutputAs&) = delete;
    OutputAs& operator=(const OutputAs&) = delete;

private:
    int saved_ = -1;
};

#endif

// The fact the route is chosen on, taken from this system: a windowed kavro.exe started from
// Explorer has no standard output; one whose output was sent to a file or to NUL has one.
TEST(StreamOpen, tellsAStreamThatLeadsSomewhereFromNone) {
    const struct {
        const char* name;
        Output output;
        bool open;
    } cases[] = {
        {"a file", Output::file, true},
        {"the null device", Output::nullDevice, true},
        {"none", Output::none, false},
        {"closed since", Output::closed, false},
    };
    testing_support::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool open = false;
        {
            const OutputAs output(c.output, dir.path() / "out.txt");
            open = launcher::streamOpen(launcher::StandardStream::output);
        }
        EXPECT_EQ(open, c.open);
    }
    EXPECT_TRUE(launcher::streamOpen(launcher::StandardStream::error)) << "the test's own";
}

} // namespace
