#include "launcher/platform.h"

#include <string>
#include <system_error>

namespace launcher {

std::filesystem::path engineInBundle() {
    return std::filesystem::path("core") /
           ("kavro-engine" + std::string(platform::executableSuffix));
}

std::filesystem::path engineBeside(const std::filesystem::path& programFolder) {
    if (programFolder.empty()) {
        return {};
    }
    const auto engine = programFolder / ("kavro-engine" + std::string(platform::executableSuffix));
    std::error_code error;
    return std::filesystem::is_regular_file(engine, error) ? engine : std::filesystem::path();
}

Bundle locateBundle(const std::filesystem::path& programFolder) {
    std::error_code error;
    const bool packaged = !programFolder.empty() &&
                          std::filesystem::is_regular_file(programFolder / "main.py", error) &&
                          std::filesystem::is_regular_file(programFolder / engineInBundle(), error);
    if (!packaged) {
        return {};
    }
    return {true, programFolder};
}

} // namespace launcher
