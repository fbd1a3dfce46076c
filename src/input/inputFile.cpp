#include "input/inputFile.h"

#include "core/error.h"
#include "core/systemError.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Why a file of the kind `type` is not read, or nothing for a regular file and for a path whose
// kind is unknown (absent, or behind a folder that cannot be searched), which is left to the
// opening and its system reason.
std::string refusedKind(fs::file_type type) {
    switch (type) {
    case fs::file_type::regular:
    case fs::file_type::not_found:
    case fs::file_type::none:
        return "";
    case fs::file_type::directory:
        return systemReason(EISDIR);
    case fs::file_type::fifo:
        return "a named pipe, not a regular file";
    case fs::file_type::character:
    case fs::file_type::block:
        return "a device, not a regular file";
    case fs::file_type::socket:
        return "a socket, not a regular file";
    default:
        return "not a regular file";
    }
}

std::string sizeText(std::size_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

} // namespace

InputFile::InputFile(std::string file) : file_(std::move(file)) {
    std::error_code error;
    const fs::file_status status = fs::status(file_, error);
    reason_ = refusedKind(status.type());
    if (!reason_.empty()) {
        return;
    }
    in_.open(file_, std::ios::binary);
    open_ = static_cast<bool>(in_);
    if (!open_) {
        reason_ = lastSystemReason();
    }
}

std::string InputFile::unableToOpen() const {
    return "Unable to open file: " + file_ + " (" + reason_ + ")";
}

bool InputFile::nextLine(std::string& line) {
    line.clear();
    if (!open_) {
        return false;
    }
    // Piece by piece through a buffer of fixed size, so that an endless line stops at the bound
    // instead of filling memory, and an allocation that fails is not taken by the stream.
    bool extracted = false;
    for (;;) {
        in_.getline(piece_.data(), static_cast<std::streamsize>(piece_.size()));
        const auto count = static_cast<std::size_t>(in_.gcount());
        if (in_.bad()) {
            throw RunError("Unable to read file: " + file_ + " (" + lastSystemReason() + ")",
                           exitData);
        }
        const bool full = in_.fail() && !in_.eof() && count + 1 == piece_.size();
        const bool ended = !in_.fail() && !in_.eof();
        // Without a failure, the count includes the line feed taken from the stream.
        const std::size_t stored = ended && count > 0 ? count - 1 : count;
        extracted = extracted || count > 0;
        if (line.size() + stored > maxLineBytes) {
            throw RunError("Line too long in file " + file_ + ", line " +
                               std::to_string(lineNumber_ + 1) + ": more than " +
                               sizeText(maxLineBytes) + " without a line end",
                           exitData);
        }
        line.append(piece_.data(), stored);
        if (full) {
            in_.clear();
            continue;
        }
        if (!extracted) {
            return false;
        }
        ++lineNumber_;
        return true;
    }
}
