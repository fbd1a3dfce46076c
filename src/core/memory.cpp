#include "core/memory.h"

#include "core/platform/systemMemory.h"

#include <cstdio>
#include <string>

namespace {

constexpr std::uint64_t megabyte = 1024ull * 1024ull;

} // namespace

std::uint64_t availableMemory(int maxMegabytes) {
    if (maxMegabytes > 0) {
        return static_cast<std::uint64_t>(maxMegabytes) * megabyte;
    }
    return platform::availableMachineMemory();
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
