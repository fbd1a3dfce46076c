#include "output/outputFile.h"

#include "core/error.h"
#include "core/platform/newFile.h"
#include "core/systemError.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>

namespace {

// A final file the user made read-only stays as it is, as a truncating open would leave it (and
// also when the program runs with the privileges to replace it anyway). 0 when it may be
// replaced or does not exist, else the reason.
int refusalToReplace(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
        return 0;
    }
    if (fs::is_directory(status)) {
        return EISDIR;
    }
    constexpr fs::perms anyWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & anyWrite) == fs::perms::none) {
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
    platform::NewFile file;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporary = path + ".tmp-" + randomNamePart();
        error = file.create(temporary);
    }
    if (error != 0) {
        return error;
    }
    error = file.write(text);
    if (error == 0) {
        error = file.forceToDisk();
    }
    if (const int closed = file.close(); error == 0) {
        error = closed;
    }
    if (error == 0) {
        error = platform::replaceFile(temporary, path);
    }
    if (error != 0) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    return error;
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
    if (error == EBUSY) {
        report.failed(path, "another program holds it open: close it there, then run again");
        return false;
    }
    if (error != 0) {
        report.failed(path, systemReason(error));
        return false;
    }
    report.written(
        {path, text.size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))});
    return true;
}

std::string randomNamePart() {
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

std::filesystem::path createTemporaryFolder(const std::filesystem::path& parent,
                                            std::string_view prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder = parent / (std::string(prefix) + randomNamePart());
        std::error_code error;
        if (std::filesystem::create_directory(folder, error)) {
            return folder;
        }
        if (error && error != std::errc::file_exists) {
            throw RunError("Unable to create folder: " + folder.string() + " (" + error.message() +
                               ")",
                           exitData);
        }
    }
    throw RunError("Unable to create a temporary folder in " + parent.string(), exitData);
}
