#include "launcher/host.h"

#include "log/log.h"

#include <cstdlib>
#include <string>

namespace launcher {

NativeHost::NativeHost(const char* argv0)
    : folder_(executableFolder(argv0)), bundle_(locateBundle(folder_)),
      engineBeside_(bundle_.packaged ? std::filesystem::path() : engineBeside(folder_)) {}

std::string NativeHost::systemName() const {
    return operatingSystemName();
}

int NativeHost::run(const std::string& commandLine, const std::filesystem::path& workingFolder) {
    return runShell(commandLine, workingFolder);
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

void NativeHost::say(std::string_view line) {
    std::string text(line);
    text += '\n';
    StandardOutputSink().write(text);
}

} // namespace launcher

bool launcher::NativeHost::frontEndHere() const {
    std::error_code error;
    return std::filesystem::is_regular_file("main.py", error);
}
