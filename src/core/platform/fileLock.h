#pragma once

#include <cstdint>
#include <string>

namespace platform {

// An exclusive lock on a file, held until the object goes (or the process ends). It also holds
// between processes of different process-id namespaces on one machine. POSIX: flock on the
// file; Windows: LockFileEx on its first byte.
class FileLock {
public:
    enum class Outcome { locked, busy, failed };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens `path` (created when missing, never through a link) and locks it at once, without
    // waiting: `locked`, `busy` when another holder has it, or `failed` with the reason in
    // `error()` as an errno value.
    Outcome lock(const std::string& path);
    int error() const { return error_; }

private:
    void release();

    // The system's handle: a descriptor on POSIX, a HANDLE on Windows; -1 while closed.
    std::intptr_t handle_ = -1;
    int error_ = 0;
};

} // namespace platform
