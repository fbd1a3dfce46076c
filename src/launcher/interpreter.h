#pragma once

#include "launcher/host.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// A way to start Python: the program (a name or a full path) and the options that go before
// any other argument, as "-3" for the py launcher.
struct Interpreter {
    std::string program;
    std::vector<std::string> options;

    bool operator==(const Interpreter&) const = default;
};

// The interpreters looked for, in this order: "python3", "python", and the py launcher that
// python.org's Windows installer puts in the Windows folder ("py -3"), which is there even when
// the installer was told not to add Python to PATH.
std::vector<Interpreter> interpreterCandidates();

// The first candidate whose "--version" ends with status 0 when run through the shell; nothing
// when none does. The probes run with their output discarded, so that neither the version line
// nor the shell's complaint about a program it cannot find reaches the user.
std::optional<Interpreter> check_python_alias(Host& host);

// The full path of the interpreter `name`: the first line of what "command -v NAME" prints,
// white space trimmed. Throws RunError when the lookup fails or finds nothing.
std::string interpreterFullPath(Host& host, const std::string& name);

// One shell command line: the interpreter's program, its options and the arguments, each
// quoted for the shell where it needs to be and separated by blanks.
std::string interpreterCommand(const Interpreter& interpreter,
                               std::initializer_list<std::string_view> arguments);

} // namespace launcher
