#pragma once

#include <cstdint>

// What the benchmark programs measure of their own process.
namespace platform {

// The CPU time of the whole process so far, user and system, in seconds.
double processCpuSeconds();

// The CPU time of the calling thread so far, in seconds.
double threadCpuSeconds();

// The process's resident high-water mark in bytes: Linux: VmHWM (which resetPeakResident moves
// back), else the peak of getrusage; Windows: the peak working set (GetProcessMemoryInfo).
std::uint64_t peakResidentBytes();

// Sets the high-water mark back to the current resident size (Linux: /proc/self/clear_refs).
// Returns false where the system cannot, and then the mark stays the peak of the run so far.
bool resetPeakResident();

} // namespace platform
