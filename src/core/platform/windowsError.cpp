#include "core/platform/windowsError.h"

#include "core/platform/systemPath.h"

#ifdef _WIN32

#include <cerrno>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace platform {

int errnoOfWindowsError(unsigned long error) {
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    default:
        return EIO;
    }
}

bool tooLongForWindows(std::wstring_view path, bool longPathsOn) {
    return !longPathsOn && path.size() >= MAX_PATH && !path.starts_with(LR"(\\?\)");
}

int errnoOfPathError(unsigned long error, std::wstring_view path, bool longPathsOn) {
    const bool notFound = error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
                          error == ERROR_FILENAME_EXCED_RANGE;
    if (notFound && tooLongForWindows(path, longPathsOn)) {
        return ENAMETOOLONG;
    }
    return errnoOfWindowsError(error);
}

int errnoOfPathError(unsigned long error, std::wstring_view path) {
    return errnoOfPathError(error, path, longPathsEnabled());
}

} // namespace platform

#endif
