#include "core/platform/newFile.h"

#include "core/platform/systemPath.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include "core/platform/windowsError.h"
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

namespace {

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

int lastError() {
    return errnoOfWindowsError(GetLastError());
}

} // namespace

int NewFile::create(const std::string& path) {
    close();
    // CREATE_NEW fails on any existing name; FILE_FLAG_OPEN_REPARSE_POINT keeps a link that
    // appears in between from being followed.
    const std::wstring name = systemPath(path).wstring();
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return errnoOfPathError(GetLastError(), name);
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return 0;
}

int NewFile::write(std::string_view data) {
    constexpr std::size_t largestWrite = 1u << 30;
    while (!data.empty()) {
        const auto size = static_cast<DWORD>(std::min(data.size(), largestWrite));
        DWORD written = 0;
        if (!WriteFile(handleOf(handle_), data.data(), size, &written, nullptr)) {
            return lastError();
        }
        if (written == 0) {
            return EIO;
        }
        data.remove_prefix(written);
    }
    return 0;
}

int NewFile::forceToDisk() {
    return FlushFileBuffers(handleOf(handle_)) ? 0 : lastError();
}

int NewFile::close() {
    if (handle_ == -1) {
        return 0;
    }
    const bool closed = CloseHandle(handleOf(handle_)) != 0;
    handle_ = -1;
    return closed ? 0 : lastError();
}

namespace {

// Whether another handle holds the file `path` open without letting it be deleted (as a
// spreadsheet program holds the file it shows): then the file cannot be opened for deletion
// whatever the rights on it.
bool heldByAnother(const std::wstring& path) {
    const HANDLE probe =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

} // namespace

int replaceFile(const std::string& from, const std::string& to) {
    const std::wstring source = systemPath(from).wstring();
    const std::wstring target = systemPath(to).wstring();
    if (!MoveFileExW(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        // Windows says "access denied" when the file to replace is open in another program.
        if (error == ERROR_ACCESS_DENIED && heldByAnother(target)) {
            return EBUSY;
        }
        return errnoOfPathError(error, source.size() > target.size() ? source : target);
    }
    return 0;
}

#else

namespace {

int descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// Forces the folder's entry of a renamed file to the disk.
void forceFolder(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

int NewFile::create(const std::string& path) {
    close();
    // Exclusive creation fails on any existing name, a link included; O_NOFOLLOW says so twice.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    handle_ = fd;
    return 0;
}

int NewFile::write(std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(descriptor(handle_), data.data(), data.size());
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return n < 0 ? errno : EIO;
        }
    }
    return 0;
}

int NewFile::forceToDisk() {
    return ::fsync(descriptor(handle_)) == 0 ? 0 : errno;
}

int NewFile::close() {
    if (handle_ == -1) {
        return 0;
    }
    const int status = ::close(descriptor(handle_));
    handle_ = -1;
    return status == 0 ? 0 : errno;
}

int replaceFile(const std::string& from, const std::string& to) {
    std::error_code renamed;
    std::filesystem::rename(from, to, renamed);
    if (renamed) {
        return renamed.value();
    }
    forceFolder(to);
    return 0;
}

#endif

NewFile::~NewFile() {
    close();
}

} // namespace platform
