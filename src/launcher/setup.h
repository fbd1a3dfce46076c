#pragma once

#include "launcher/host.h"
#include "launcher/interpreter.h"
#include "launcher/programCommandLine.h"

#include <filesystem>
#include <string>
#include <vector>

namespace launcher {

// A step of the setup that did not succeed: its command line and its exit status.
struct FailedStep {
    std::string command;
    int status = 0;
    bool operator==(const FailedStep&) const = default;
};

// The exit status of a setup that did not set everything up.
inline constexpr int setupFailed = 1;

// The installation steps of one system. Each prints its heading, then runs its commands in
// order through the host's shell, each waiting for the one before; a failing command does not
// stop the next. Returns the steps that failed. `python` is the interpreter;
// the package list "requirements.txt" is looked up in `folder` (the current folder when empty).
std::vector<FailedStep> setup_win(Host& host, const Interpreter& python,
                                  const std::filesystem::path& folder);
std::vector<FailedStep> setup_mac(Host& host, const Interpreter& python,
                                  const std::filesystem::path& folder);
std::vector<FailedStep> setup_linux(Host& host, const Interpreter& python,
                                    const std::filesystem::path& folder);

// The `setup` program: finds the interpreter, then runs the steps of the host's system.
// Packaged, the package list is the bundle's own (on macOS through the interpreter's full
// path); unpackaged, the one in the current folder. Every step runs; afterwards each failed
// step is named. Returns the exit status: 0 when every step succeeded, setupFailed when a step
// failed, when no interpreter answers ("No Python installation detected") and on a system it
// does not know ("Unknown Operating System"). A failed macOS interpreter lookup throws RunError.
int runSetup(Host& host);

// The `setup` program: its help page and `runSetup`; it holds its window at the end, so that a
// setup.exe started by a double click stays open until its messages are read.
extern const LauncherProgram setupProgram;

} // namespace launcher
