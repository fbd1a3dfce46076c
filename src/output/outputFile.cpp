#include "output/outputFile.h"

#include "core/systemError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
constexpr int createFlags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
int openExclusive(const std::string& path) {
    return ::_open(path.c_str(), createFlags, _S_IREAD | _S_IWRITE);
}
int writeSome(int fd, const char* data, std::size_t size) {
    return ::_write(fd, data, static_cast<unsigned>(size));
}
int forceToDisk(int fd) {
    return ::_commit(fd);
}
int closeFile(int fd) {
    return ::_close(fd);
}
// Windows makes a rename durable itself; there is no folder to force.
void forceFolder(const std::string&) {}
#else
// Exclusive creation fails on any existing name, a link included; O_NOFOLLOW says so twice.
constexpr int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
int openExclusive(const std::string& path) {
    return ::open(path.c_str(), createFlags, 0666);
}
long writeSome(int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}
int forceToDisk(int fd) {
    return ::fsync(fd);
}
int closeFile(int fd) {
    return ::close(fd);
}
// Forces the folder's entry of a renamed file to the disk. A folder that cannot be forced (some
// file systems refuse) leaves the file in place all the same.
void forceFolder(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

// A random part for a temporary name: not derived from the process id, so that runs in
// different process-id namespaces sharing one folder do not meet.
std::string randomPart() {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::lock_guard<std::mutex> lock(mutex);
    std::string part(12, 'x');
    for (char& c : part) {
        c = alphabet[engine() % (sizeof(alphabet) - 1)];
    }
    return part;
}

// A final file the user made read-only stays as it is, as a truncating open would leave it (and
// also when the program runs with the privileges to replace it anyway). 0 when it may be
// replaced or does not exist, else the reason.
int refusalToReplace(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return 0;
    }
    if (S_ISDIR(st.st_mode)) {
        return EISDIR;
    }
    if ((st.st_mode & 0222) == 0) {
        return EACCES;
    }
    return 0;
}

// Writes `text` to a new temporary file beside `path` and renames it over `path`. Returns 0,
// or the reason of the failure; no temporary file is left behind either way.
int putInPlace(const std::string& path, std::string_view text) {
    if (const int refusal = refusalToReplace(path)) {
        return refusal;
    }
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = path + ".tmp-" + randomPart();
        fd = openExclusive(temporary);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    int error = 0;
    std::size_t done = 0;
    while (error == 0 && done < text.size()) {
        const auto n = writeSome(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            error = n < 0 ? errno : EIO;
        }
    }
    if (error == 0 && forceToDisk(fd) != 0) {
        error = errno;
    }
    if (closeFile(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        std::error_code renamed;
        std::filesystem::rename(temporary, path, renamed);
        if (renamed) {
            error = renamed.value();
        }
    }
    if (error != 0) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return error;
    }
    forceFolder(path);
    return 0;
}

} // namespace

OutputFile::OutputFile(std::string path, WriteReport& report)
    : path_(std::move(path)), report_(report) {}

OutputFile::~OutputFile() = default;

bool OutputFile::commit() {
    if (done_) {
        return written_;
    }
    done_ = true;
    written_ = writeWholeFile(path_, text_.str(), report_);
    return written_;
}

bool writeWholeFile(const std::string& path, std::string_view text, WriteReport& report) {
    const int error = putInPlace(path, text);
    if (error != 0) {
        report.failed(path, systemReason(error));
        return false;
    }
    report.written(
        {path, text.size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))});
    return true;
}
