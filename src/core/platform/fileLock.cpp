#include "core/platform/fileLock.h"

#include "core/platform/systemPath.h"

#include <cerrno>

#ifdef _WIN32
#include "core/platform/windowsError.h"
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

namespace {

// Opens the lock file: a handle, or INVALID_HANDLE_VALUE with the reason in `error`.
HANDLE openLockFile(const std::string& path, int& error) {
    const std::wstring name = systemPath(path).wstring();
    // Others may open the file (to find it locked); FILE_FLAG_OPEN_REPARSE_POINT opens a link
    // planted in its place as itself instead of its target.
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    error = handle == INVALID_HANDLE_VALUE ? errnoOfPathError(GetLastError(), name) : 0;
    return handle;
}

} // namespace

int lockFileOpenable(const std::string& path) {
    int error = 0;
    const HANDLE handle = openLockFile(path, error);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    return error;
}

FileLock::Outcome FileLock::lock(const std::string& path) {
    release();
    const HANDLE handle = openLockFile(path, error_);
    if (handle == INVALID_HANDLE_VALUE) {
        return Outcome::failed;
    }
    OVERLAPPED firstByte{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &firstByte)) {
        const DWORD reason = GetLastError();
        CloseHandle(handle);
        if (reason == ERROR_LOCK_VIOLATION || reason == ERROR_IO_PENDING) {
            return Outcome::busy;
        }
        error_ = errnoOfWindowsError(reason);
        return Outcome::failed;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return Outcome::locked;
}

void FileLock::release() {
    if (handle_ != -1) {
        // Closing the handle releases the lock.
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = -1;
    }
}

#else

namespace {

// Opens the lock file: a descriptor, or -1 with the reason in `error`.
int openLockFile(const std::string& path, int& error) {
    const int fd =
        ::open(systemPath(path).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    error = fd < 0 ? errno : 0;
    return fd;
}

} // namespace

int lockFileOpenable(const std::string& path) {
    int error = 0;
    const int fd = openLockFile(path, error);
    if (fd >= 0) {
        ::close(fd);
    }
    return error;
}

FileLock::Outcome FileLock::lock(const std::string& path) {
    release();
    const int fd = openLockFile(path, error_);
    if (fd < 0) {
        return Outcome::failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(fd);
        if (reason == EWOULDBLOCK) {
            return Outcome::busy;
        }
        error_ = reason;
        return Outcome::failed;
    }
    handle_ = fd;
    return Outcome::locked;
}

void FileLock::release() {
    if (handle_ != -1) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

#endif

FileLock::~FileLock() {
    release();
}

} // namespace platform
