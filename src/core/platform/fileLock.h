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

    // Opens `path` (UTF-8; created when missing, never through a link) and locks it at once,
    // without waiting: `locked`, `busy` when another holder has it, or `failed` with the reason
    // in `error()` as an errno value.
    Outcome lock(const std::string& path);
    int error() const { return error_; }

private:
    void release();

    // The system's handle: a descriptor on POSIX, a HANDLE on Windows; -1 while closed.
    std::intptr_t handle_ = -1;
    int error_ = 0;
};

// Whether FileLock::lock could open `path`: 0 when the file opens for reading and writing as
// lock() opens it (created when missing, never through a link), or the reason as an errno
// value. The file is closed again, unlocked, and left in place. This is the test of a folder that
// a program is to write in: it asks the system itself, which also knows the folder's access
// rules (POSIX access() answers for the real user, and Windows' _access knows no search right).
int lockFileOpenable(const std::string& path);

} // namespace platform
