#include "launcher/interpreter.h"

#include "core/error.h"

namespace launcher {

namespace {

// Status of a program stopped by a failed interpreter lookup.
constexpr int lookupFailed = 1;

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace

std::vector<Interpreter> interpreterCandidates() {
    return {{"python3", {}}, {"python", {}}, {"py", {"-3"}}};
}

std::optional<Interpreter> check_python_alias(Host& host) {
    for (const Interpreter& candidate : interpreterCandidates()) {
        if (host.probe(interpreterCommand(candidate, {"--version"})) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::string interpreterFullPath(Host& host, const std::string& name) {
    const std::string lookup = "command -v " + quoteForShell(name);
    const ShellOutput found = host.capture(lookup);
    const std::string_view output = found.out;
    const std::string_view path = trimmed(output.substr(0, output.find('\n')));
    if (found.status != 0) {
        throw RunError("Unable to find the full path of " + name + ": \"" + lookup +
                           "\" ended with status " + std::to_string(found.status),
                       lookupFailed);
    }
    if (path.empty()) {
        throw RunError("Unable to find the full path of " + name + ": \"" + lookup +
                           "\" printed no path",
                       lookupFailed);
    }
    return std::string(path);
}

std::string interpreterCommand(const Interpreter& interpreter,
                               std::initializer_list<std::string_view> arguments) {
    std::string command = quoteForShell(interpreter.program);
    for (const std::string& option : interpreter.options) {
        command += ' ';
        command += quoteForShell(option);
    }
    for (const std::string_view argument : arguments) {
        command += ' ';
        command += quoteForShell(argument);
    }
    return command;
}

} // namespace launcher
