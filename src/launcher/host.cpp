#include "launcher/host.h"

#include "log/log.h"

#include <string>

namespace launcher {

NativeHost::NativeHost(const char* argv0) : bundle_(locateBundle(executableFolder(argv0))) {}

std::string NativeHost::systemName() const {
    return operatingSystemName();
}

int NativeHost::run(const std::string& commandLine, const std::filesystem::path& workingFolder) {
    return runShell(commandLine, workingFolder);
}

ShellOutput NativeHost::capture(const std::string& commandLine) {
    return captureShell(commandLine);
}

void NativeHost::say(std::string_view line) {
    std::string text(line);
    text += '\n';
    StandardOutputSink().write(text);
}

} // namespace launcher
