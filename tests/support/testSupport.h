#pragma once

#include "core/error.h"
#include "log/log.h"
#include "output/runContext.h"
#include "output/writeReport.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Expects `statement` to throw a RunError with exactly the message `expectedMessage` and the
// exit status `expectedStatus`.
#define EXPECT_RUN_ERROR(statement, expectedMessage, expectedStatus)                               \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
            ADD_FAILURE() << "no RunError from " #statement;                                       \
        } catch (const RunError& runError_) {                                                      \
            EXPECT_EQ(std::string(runError_.what()), std::string(expectedMessage));                \
            EXPECT_EQ(runError_.status(), (expectedStatus));                                       \
        }                                                                                          \
    } while (false)

namespace testing_support {

// Whether `name` is one of the files an output folder holds for the run's own bookkeeping (the
// run record, the folder's lock and the summary of the findings, which name the case folder and
// the command line) rather than a result file.
bool isRunBookkeeping(const std::string& name);

// The lines of a console text: each ends with a line feed, or with a carriage return (the
// progress lines that the next line overwrites).
std::vector<std::string> consoleLines(const std::string& text);

// A log whose messages a test reads back: what the code under test logged, in order.
class CapturedLog {
public:
    const Log& log() const { return log_; }
    // Everything logged so far.
    std::string text() const { return sink_.text(); }

private:
    MemorySink sink_;
    Log log_{sink_};
};

// A run context over the case folder `root` that captures its log and counts the files that
// could not be written.
class CapturedRun {
public:
    explicit CapturedRun(std::string root) : context_{std::move(root), captured_.log(), writes_} {}
    const RunContext& context() const { return context_; }
    std::string logged() const { return captured_.text(); }
    int writeFailures() const { return writes_.failures(); }

private:
    CapturedLog captured_;
    WriteReport writes_{captured_.log()};
    RunContext context_;
};

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `content` to the file `name` under the folder (creating sub-folders) and returns its
    // full path.
    std::string write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& file);

// What a finished child process left behind.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    bool timedOut = false; // killed after the time limit
};

// Runs `program` with `args` (no shell involved) and collects its exit status and both streams.
// `environment` entries ("NAME=value") are added to the test's own environment. A program still
// running after `limit` (when not zero) is killed; its status is then 128 + 9.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment = {},
                     std::chrono::seconds limit = std::chrono::seconds{0});

// Runs the engine executable of this build.
RunResult runEngine(const std::vector<std::string>& args,
                    const std::vector<std::string>& environment = {},
                    std::chrono::seconds limit = std::chrono::seconds{0});

// Runs a program of tools/ of this build.
RunResult runTool(const std::string& tool, const std::vector<std::string>& args);

std::string dataPath(const std::string& name);

} // namespace testing_support
