#pragma once

#include <cstdint>

namespace platform {

// The memory this process can still take, in bytes. Linux: MemAvailable of /proc/meminfo (the
// physical memory where the kernel gives none), at most what the address-space limit (ulimit
// -v) leaves; other POSIX systems: the physical memory under that limit; Windows: the lesser of
// the available physical memory and the process's available address space
// (GlobalMemoryStatusEx). UINT64_MAX when the system does not say.
std::uint64_t availableMachineMemory();

} // namespace platform
