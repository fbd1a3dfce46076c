#include "launcher/host.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace launcher {

NativeHost::NativeHost(const char* argv0, std::string title)
    : folder_(executableFolder(argv0)), bundle_(locateBundle(folder_)),
      engineBeside_(bundle_.packaged ? std::filesystem::path() : engineBeside(folder_)),
      title_(std::move(title)) {}

std::string NativeHost::systemName() const {
    return operatingSystemName();
}

int NativeHost::run(const std::string& commandLine, const std::filesystem::path& workingFolder) {
    return runShell(commandLine, workingFolder);
}

int NativeHost::probe(const std::string& commandLine) {
    return runShell(commandLine + std::string(discardOutput));
}

void NativeHost::offerVariable(const char* name, const std::string& value) {
    const char* given = std::getenv(name);
    if (given != nullptr && *given != '\0') {
        return;
    }
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

ShellOutput NativeHost::capture(const std::string& commandLine) {
    return captureShell(commandLine);
}

bool NativeHost::say(std::string_view text) {
    return show(text, StandardStream::output);
}

bool NativeHost::sayError(std::string_view text) {
    return show(text, StandardStream::error);
}

bool NativeHost::show(std::string_view text, StandardStream stream) {
    std::optional<MessageRoute>& route =
        stream == StandardStream::output ? outputRoute_ : errorRoute_;
    if (!route) {
        route =
            chooseMessageRoute(streamOpen(stream), [stream] { return reachParentConsole(stream); });
    }
    if (*route == MessageRoute::messageBox) {
        return showMessageBox(title_, text, stream == StandardStream::error);
    }
    // Standard output first, so that an error follows the lines written before it.
    std::fflush(stdout);
    FILE* file = stream == StandardStream::output ? stdout : stderr;
    std::string line(text);
    line += '\n';
    const bool whole = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    return std::fflush(file) == 0 && whole;
}

void NativeHost::holdWindow() {
    if (consoleClosesWithProgram()) {
        say("Press any key to close this window.");
        waitForKey();
    }
}

bool NativeHost::frontEndHere() const {
    std::error_code error;
    return std::filesystem::is_regular_file("main.py", error);
}

} // namespace launcher
