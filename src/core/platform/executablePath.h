#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// How the file name of a program ends: ".exe" on Windows, nothing elsewhere.
#ifdef _WIN32
inline constexpr std::string_view executableSuffix = ".exe";
#else
inline constexpr std::string_view executableSuffix = "";
#endif

// The folder that holds the running program's executable file, symbolic links resolved
// (Windows: GetModuleFileName; macOS: _NSGetExecutablePath; Linux: /proc/self/exe). `argv0`
// (the program's first argument) is the fallback where the system cannot say.
std::filesystem::path executableFolder(const char* argv0);

} // namespace platform
