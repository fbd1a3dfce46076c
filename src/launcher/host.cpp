#include "launcher/host.h"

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

} // namespace launcher
