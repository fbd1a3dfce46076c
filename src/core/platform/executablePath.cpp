#include "core/platform/executablePath.h"

#include <system_error>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(__APPLE__)
#include <cstdint>
#include <mach-o/dyld.h>
#endif

namespace platform {

std::filesystem::path executableFolder(const char* argv0) {
    std::error_code error;
    std::filesystem::path program;
#if defined(_WIN32)
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            break;
        }
        if (length < buffer.size()) {
            program = std::filesystem::path(std::wstring(buffer.data(), length));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
#elif defined(__APPLE__)
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) == 0) {
        program = std::filesystem::path(buffer.data());
    }
#elif defined(__linux__)
    program = std::filesystem::read_symlink("/proc/self/exe", error);
#endif
    if (program.empty() && argv0 != nullptr) {
        program = std::filesystem::absolute(argv0, error);
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(program, error);
    return (error ? program : resolved).parent_path();
}

} // namespace platform
