#pragma once

#include <iosfwd>
#include <optional>
#include <string_view>

namespace launcher {

// What the command line of `kavro` or `setup` asks for.
enum class ProgramRequest {
    run,     // no option: do the program's work
    help,    // --help: the help page went to standard output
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

// Reads the command line of `name` and answers what needs no work: the help page or
// "NAME VERSION" on standard output, a refusal on standard error. Returns the exit status then,
// and nothing when the program is to do its work.
std::optional<int> answerCommandLine(std::string_view name, std::string_view description,
                                     std::string_view details, int argc, const char* const* argv);

} // namespace launcher
