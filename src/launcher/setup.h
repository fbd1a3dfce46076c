#pragma once

#include "launcher/host.h"

#include <filesystem>
#include <string>

namespace launcher {

// The installation steps of one system. Each prints its heading, then runs its commands in
// order through the host's shell, each waiting for the one before; a failing command does not
// stop the next, and its own output on the console is the only report of the failure.
// `python` is the interpreter (name or full path); the package list "requirements.txt" is
// looked up in `folder` (the current folder when empty).
void setup_win(Host& host, const std::string& python, const std::filesystem::path& folder);
void setup_mac(Host& host, const std::string& python, const std::filesystem::path& folder);
void setup_linux(Host& host, const std::string& python, const std::filesystem::path& folder);

// The `setup` program: finds the interpreter, then runs the steps of the host's system.
// Packaged, the package list is the bundle's own (on macOS through the interpreter's full
// path); unpackaged, the one in the current folder. Returns the exit status: 0, also when no
// interpreter answers ("No Python installation detected") and on a system it does not know
// ("Unknown Operating System"). A failed macOS interpreter lookup throws RunError.
int runSetup(Host& host);

} // namespace launcher
