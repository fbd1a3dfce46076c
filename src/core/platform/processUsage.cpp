#include "core/platform/processUsage.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// GetProcessMemoryInfo from kernel32 itself (K32GetProcessMemoryInfo), without psapi.dll.
#define PSAPI_VERSION 2
#include <psapi.h>
#else
#include <ctime>
#include <fstream>
#include <string>
#include <sys/resource.h>
#endif

namespace platform {

#ifdef _WIN32

namespace {

// A FILETIME span (units of 100 ns) in seconds.
double seconds(const FILETIME& time) {
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<double>(ticks) / 1e7;
}

} // namespace

double processCpuSeconds() {
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) {
        return 0.0;
    }
    return seconds(kernel) + seconds(user);
}

double threadCpuSeconds() {
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) {
        return 0.0;
    }
    return seconds(kernel) + seconds(user);
}

std::uint64_t peakResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        return 0;
    }
    return counters.PeakWorkingSetSize;
}

bool resetPeakResident() {
    return false;
}

#else

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::uint64_t peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return static_cast<std::uint64_t>(std::stoull(line.substr(6))) * 1024ull;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Kilobytes on Linux.
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024ull;
}

bool resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

#endif

} // namespace platform
