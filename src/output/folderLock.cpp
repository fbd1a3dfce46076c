#include "output/folderLock.h"

#include "core/error.h"
#include "core/systemError.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <regex>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

std::string lockPath(const std::string& folder) {
    return (std::filesystem::path(folder) / FolderLock::fileName).string();
}

} // namespace

#ifdef _WIN32
FolderLock::FolderLock(const std::string& folder) {
    const std::string path = lockPath(folder);
    fd_ = ::_open(path.c_str(), _O_RDWR | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd_ < 0) {
        throw RunError("Unable to lock the output folder " + folder + " (" + lastSystemReason() +
                           ")",
                       exitData);
    }
    OVERLAPPED whole{};
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &whole)) {
        ::_close(fd_);
        fd_ = -1;
        throw RunError("The output folder " + folder +
                           " is in use: another run of KAVRO holds it; wait for it to end",
                       exitData);
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        ::_close(fd_);
    }
}
#else
FolderLock::FolderLock(const std::string& folder) {
    const std::string path = lockPath(folder);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        throw RunError("Unable to lock the output folder " + folder + " (" + lastSystemReason() +
                           ")",
                       exitData);
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        if (error == EWOULDBLOCK) {
            throw RunError("The output folder " + folder +
                               " is in use: another run of KAVRO holds it; wait for it to end",
                           exitData);
        }
        throw RunError("Unable to lock the output folder " + folder + " (" + systemReason(error) +
                           ")",
                       exitData);
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}
#endif

int removeLeftoverTemporaries(const std::string& folder) {
    static const std::regex temporary(R"(.+\.tmp-[a-z0-9]{12})");
    int removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && !entry.is_symlink(error) &&
            std::regex_match(name, temporary)) {
            std::error_code ignored;
            if (std::filesystem::remove(entry.path(), ignored)) {
                ++removed;
            }
        }
    }
    return removed;
}
