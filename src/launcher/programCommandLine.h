#pragma once

#include "launcher/host.h"

#include <iosfwd>
#include <optional>
#include <string_view>

namespace launcher {

// What the command line of `kavro` or `setup` asks for.
enum class ProgramRequest {
    run,     // no option: do the program's work
    help,    // --help: the help page went to `out`
    version, // --version
    refused, // an option the program does not know: the message and the help page went to `err`
};

// Reads the command line of the program `name`, whose help page shows `description` and
// `details`. The argument "-psn_..." that macOS's Finder may add is ignored.
ProgramRequest readProgramCommandLine(std::string_view name, std::string_view description,
                                      std::string_view details, int argc, const char* const* argv,
                                      std::ostream& out, std::ostream& err);

// The exit status after a refused command line, as for the engine's own.
inline constexpr int refusedCommandLine = 1;

// A launcher program: its name, the two parts of its help page, its work, and whether it
// holds its console window open at the end (`Host::holdWindow`).
struct LauncherProgram {
    std::string_view name;
    std::string_view description;
    std::string_view details;
    int (*work)(Host& host);
    bool holdsWindow = false;
};

// Reads the command line of `program` and answers what needs no work: the help page or
// "NAME VERSION" through the host's `say`, a refusal through its `sayError`, each as one
// message. Returns the exit status then, and nothing when the program is to do its work.
std::optional<int> answerCommandLine(Host& host, const LauncherProgram& program, int argc,
                                     const char* const* argv);

// The whole run of a launcher program: answers its command line, else does its work. A
// RunError that stops the work is said through `sayError` and ends the program with its
// status; any other failure as "NAME stopped: WHAT", with exitData. Then, when the program
// holds its window, the host holds it. Returns the exit status.
int runLauncherProgram(Host& host, const LauncherProgram& program, int argc,
                       const char* const* argv);

} // namespace launcher
