#pragma once

#include <cstdint>
#include <string>

// The memory a run may use, in bytes: `maxMegabytes` when it is above 0, else what the machine
// has available now (Linux: MemAvailable; elsewhere the physical memory), at most what the
// process's address-space limit leaves (ulimit -v).
std::uint64_t availableMemory(int maxMegabytes);

// `bytes` for a message: "1.2 GB", "340 MB", "2.5 MB", "300 KB".
std::string memoryText(std::uint64_t bytes);
