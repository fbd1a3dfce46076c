#include "core/memory.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

constexpr std::uint64_t megabyte = 1024ull * 1024ull;

#ifdef _WIN32
std::uint64_t machineMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status) == 0) {
        return UINT64_MAX;
    }
    return std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
}
#else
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

std::uint64_t machineMemory() {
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

} // namespace

std::uint64_t availableMemory(int maxMegabytes) {
    if (maxMegabytes > 0) {
        return static_cast<std::uint64_t>(maxMegabytes) * megabyte;
    }
    return machineMemory();
}

std::string memoryText(std::uint64_t bytes) {
    char text[32];
    const double gigabytes = static_cast<double>(bytes) / (1024.0 * static_cast<double>(megabyte));
    const double megabytes = static_cast<double>(bytes) / static_cast<double>(megabyte);
    // Enough digits that two sizes in one message never read the same when they differ much.
    if (gigabytes >= 1.0) {
        std::snprintf(text, sizeof text, "%.1f GB", gigabytes);
    } else if (megabytes >= 10.0) {
        std::snprintf(text, sizeof text, "%.0f MB", megabytes);
    } else if (megabytes >= 1.0) {
        std::snprintf(text, sizeof text, "%.1f MB", megabytes);
    } else {
        std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(bytes) / 1024.0);
    }
    return text;
}
