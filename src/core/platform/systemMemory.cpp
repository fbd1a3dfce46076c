#include "core/platform/systemMemory.h"

#include <algorithm>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

std::uint64_t availableMachineMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status) == 0) {
        return UINT64_MAX;
    }
    return std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
}

#else

namespace {

// A "Name: value kB" line of /proc/meminfo or /proc/self/status, in bytes, or 0.
std::uint64_t procValue(const char* file, const std::string& name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            std::istringstream fields(line.substr(name.size() + 1));
            std::uint64_t kilobytes = 0;
            fields >> kilobytes;
            return kilobytes * 1024ull;
        }
    }
    return 0;
}

} // namespace

std::uint64_t availableMachineMemory() {
    std::uint64_t available = procValue("/proc/meminfo", "MemAvailable");
    if (available == 0) {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        available = pages > 0 && pageSize > 0
                        ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
                        : UINT64_MAX;
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t used = procValue("/proc/self/status", "VmSize");
        const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
        available = std::min(available, cap > used ? cap - used : 0);
    }
    return available;
}

#endif

} // namespace platform
