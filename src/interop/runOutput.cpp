#include "interop/runOutput.h"

#include "core/caseFiles.h"
#include "core/error.h"
#include "core/systemError.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

bool isResultName(const std::string& name) {
    const auto patterns = case_files::patterns();
    return std::any_of(patterns.begin(), patterns.end(), [&](const case_files::Pattern& p) {
        return p.folder == case_files::outputFolder &&
               case_files::matchName(p.pattern, name).has_value();
    });
}

std::vector<std::string> resultFilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && isResultName(name)) {
            names.push_back(std::move(name));
        }
    }
    if (error) {
        throw RunError("Unable to read folder: " + folder.string() + " (" + error.message() + ")",
                       exitData);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string counted(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string sizeText(std::size_t bytes, std::size_t lines) {
    return counted(bytes, "byte") + " and " + counted(lines, "line");
}

// The size and the line feeds of a file as it is now.
WrittenFile measure(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw RunError("Unable to open file: " + path + " (" + lastSystemReason() + ")", exitData);
    }
    WrittenFile file{path, 0, 0};
    std::array<char, 1 << 16> buffer{};
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        file.bytes += got;
        file.lines += static_cast<std::size_t>(
            std::count(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got), '\n'));
    }
    if (in.bad()) {
        throw RunError("Unable to read file: " + path + " (" + lastSystemReason() + ")", exitData);
    }
    return file;
}

} // namespace

RunOutput::RunOutput(const std::string& folder, const Log& log) : folder_(folder) {
    const std::vector<std::string> onDisk = resultFilesIn(folder_);
    record_ = readRunRecord(folder);
    if (!record_) {
        names_ = onDisk;
        log.warning("%%s has no run record (%%s), as from an earlier version of KAVRO: every "
                    "result file in it is taken as one run",
                    folder, RunRecord::fileName);
        return;
    }
    recordFile_ = (folder_ / RunRecord::fileName).string();
    refuseUnfinished();
    log.info("Results of the run of %%s (%%s)", record_->started, record_->status);
    for (const WrittenFile& file : record_->files) {
        if (isResultName(file.path)) {
            listed_[file.path] = file;
        }
    }
    for (const auto& entry : listed_) {
        names_.push_back(entry.first);
    }

    std::vector<std::string> leftOut;
    for (const std::string& name : onDisk) {
        if (!listed_.contains(name)) {
            leftOut.push_back(name);
        }
    }
    if (!leftOut.empty()) {
        std::string examples = leftOut[0];
        if (leftOut.size() > 1) {
            examples += ", " + leftOut[1];
        }
        if (leftOut.size() > 2) {
            examples += ", ...";
        }
        const bool one = leftOut.size() == 1;
        log.warning("%%s in %%s %%s not of the run of %%s and left out (%%s)",
                    counted(leftOut.size(), "result file"), folder, one ? "is" : "are",
                    record_->started, examples);
    }
}

void RunOutput::refuseUnfinished() const {
    const RunRecord& r = *record_;
    if (r.status == "complete") {
        return;
    }
    std::string message = "The run record " + recordFile_ + " has the status \"" + r.status + "\"";
    if (r.status == "running") {
        // The folder's lock is held here, so no run goes on in it.
        message += ": the run of " + r.started +
                   " ended without finishing (it was stopped or killed), so its results are "
                   "incomplete; run the engine again";
    } else if (r.status == "failed") {
        message += ": the run of " + r.started + " failed with exit status " +
                   std::to_string(r.exitStatus) + (r.error.empty() ? "" : " (" + r.error + ")") +
                   ", so its results are incomplete; run the engine again";
    } else {
        message += ", which is none of \"running\", \"failed\" and \"complete\"";
    }
    throw RunError(message, exitData);
}

bool RunOutput::has(const std::string& name) const {
    return std::binary_search(names_.begin(), names_.end(), name);
}

std::string RunOutput::path(const std::string& name) const {
    if (!has(name)) {
        throw std::logic_error("RunOutput::path: " + name + " is not a result file of the run");
    }
    const std::string file = (folder_ / name).string();
    if (!record_) {
        return file;
    }
    const WrittenFile& expected = listed_.at(name);
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        throw RunError(file + " is missing: the run record " + recordFile_ + " lists it with " +
                           sizeText(expected.bytes, expected.lines),
                       exitData);
    }
    const WrittenFile found = measure(file);
    if (found.bytes != expected.bytes || found.lines != expected.lines) {
        throw RunError(file + " has " + sizeText(found.bytes, found.lines) +
                           " where the run record " + recordFile_ + " gives " +
                           sizeText(expected.bytes, expected.lines) +
                           ": it was changed after the run",
                       exitData);
    }
    return file;
}
