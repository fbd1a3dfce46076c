#pragma once

#include "launcher/host.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// The names under which a Python interpreter is looked for, in this order.
inline constexpr std::string_view interpreterNames[] = {"python3", "python"};

// The first of "python3" and "python" whose "NAME --version" ends with status 0 when run
// through the shell; nothing when neither does. The version line the interpreter prints goes
// to the console.
std::optional<std::string> check_python_alias(Host& host);

// The full path of the interpreter `name`: the first line of what "command -v NAME" prints,
// white space trimmed. Throws RunError when the lookup fails or finds nothing.
std::string interpreterFullPath(Host& host, const std::string& name);

// One shell command line: the interpreter (a name or a path), a blank, and the arguments,
// each quoted for the shell where it needs to be and separated by blanks.
std::string interpreterCommand(const std::string& interpreter,
                               std::initializer_list<std::string_view> arguments);

} // namespace launcher
