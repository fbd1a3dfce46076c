#include "core/platform/systemPath.h"

#ifdef _WIN32
#include "core/platform/utf8.h"
#include "core/platform/windowsError.h"

#include <cstring>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace platform {

std::filesystem::path systemPath(std::string_view utf8) {
#ifdef _WIN32
    std::filesystem::path path(wideFromUtf8(utf8));
    path.make_preferred();
    return path;
#else
    return std::filesystem::path(utf8);
#endif
}

std::string systemRefusal(std::string_view utf8) {
#ifdef _WIN32
    if (utf8.starts_with(R"(\\?\)") && utf8.find('/') != std::string_view::npos) {
        return R"(a path of the \\?\ form takes no "/" between its folders: give the folder )"
               R"(without \\?\, the programs take long paths as they are)";
    }
    const std::wstring wide = systemPath(utf8).native();
    if (tooLongForWindows(wide, longPathsEnabled())) {
        return "the path has " + std::to_string(wide.size()) +
               " characters, and this Windows takes paths of 260 characters and more only with "
               "long paths enabled";
    }
#else
    static_cast<void>(utf8);
#endif
    return {};
}

#ifdef _WIN32

bool longPathsEnabled() {
    using Query = BOOLEAN(WINAPI*)();
    static const bool enabled = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const FARPROC found =
            ntdll != nullptr ? GetProcAddress(ntdll, "RtlAreLongPathsEnabled") : nullptr;
        if (found == nullptr) {
            return true;
        }
        Query query = nullptr;
        static_assert(sizeof query == sizeof found);
        std::memcpy(&query, &found, sizeof query);
        return query() != FALSE;
    }();
    return enabled;
}

#else

bool longPathsEnabled() {
    return true;
}

#endif

} // namespace platform
