#include "interop/runOutput.h"

#include "core/caseFiles.h"
#include "core/error.h"
#include "interop/resultFiles.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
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

// The point count in `name`, when it is the name of a result file that carries one.
std::optional<int> pointCountOf(const std::string& name) {
    for (const case_files::Pattern& p : case_files::patterns()) {
        if (p.folder != case_files::outputFolder || p.pattern.find("<n>") == std::string::npos) {
            continue;
        }
        if (const auto numbers = case_files::matchName(p.pattern, name)) {
            return numbers->n;
        }
    }
    return std::nullopt;
}

std::string recordName() {
    return std::string(case_files::outputFolder) + "/" + RunRecord::fileName;
}

// Two files of a folder without a record that are of different runs: `file` disagrees with
// `other` as `how` says.
[[noreturn]] void disagree(const std::string& file, const std::string& other,
                           const std::string& how) {
    throw RunError(file + " disagrees with " + other + ": " + how +
                       ". They are of different runs, and without the run record (" + recordName() +
                       ") the files of the last one cannot be told apart: copy run.json with "
                       "them, or empty the output folder and run the engine again",
                   exitData);
}

// The integer `key` of a summary entry, when it is one.
std::optional<long long> integerAt(const nlohmann::json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    return found->get<long long>();
}

} // namespace

RunOutput::RunOutput(const std::string& folder, const Log& log) : folder_(folder) {
    const std::vector<std::string> onDisk = resultFilesIn(folder_);
    record_ = readRunRecord(folder);
    if (!record_) {
        names_ = onDisk;
        log.warning("%%s has no run record (%%s): every result file in it is taken as one run, "
                    "and files that disagree with each other are refused",
                    folder, recordName());
        refuseDisagreement();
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

void RunOutput::refuseDisagreement() const {
    const auto pathOf = [&](const std::string& name) { return (folder_ / name).string(); };
    // One point count; the file named for it is the first (by name) that carries it, or
    // LAT_p<n>.txt, whose points the loop and focal files index.
    std::string counted;
    int count = 0;
    for (const std::string& name : names_) {
        const std::optional<int> n = pointCountOf(name);
        if (!n) {
            continue;
        }
        if (counted.empty()) {
            counted = name;
            count = *n;
        } else if (*n != count) {
            disagree(pathOf(name), pathOf(counted),
                     "their point counts are " + std::to_string(*n) + " and " +
                         std::to_string(count));
        }
    }
    if (!counted.empty() && has(case_files::pointFile(count))) {
        counted = case_files::pointFile(count);
    }
    const auto checkNode = [&](const std::string& name, int node, int line) {
        if (!counted.empty() && (node < 0 || node >= count)) {
            disagree(pathOf(name), pathOf(counted),
                     "its line " + std::to_string(line) + " indexes point " + std::to_string(node) +
                         ", which is not among the " + std::to_string(count) + " points");
        }
    };

    std::map<int, std::size_t> loopRows;
    for (const std::string& name : names_) {
        if (const auto numbers = case_files::matchName(case_files::loopsPattern, name)) {
            const std::vector<LoopRow> rows = readLoopFile(pathOf(name));
            loopRows[*numbers->t] = rows.size();
            for (const LoopRow& row : rows) {
                for (const int node : row.nodes) {
                    checkNode(name, node, row.line);
                }
            }
        } else if (case_files::matchName(case_files::focalPattern, name)) {
            for (const FocalRow& row : readFocalFile(pathOf(name))) {
                checkNode(name, row.key, row.line);
                checkNode(name, row.partner, row.line);
            }
        }
    }

    const std::string summaryName(case_files::summaryFile);
    if (!has(summaryName)) {
        return;
    }
    // A summary that is not JSON or has not the form of one (a schema, the analysed times) is
    // left to its reader, which says what is wrong with it.
    const std::string summaryFile = pathOf(summaryName);
    std::ifstream in(summaryFile, std::ios::binary);
    const nlohmann::json summary = nlohmann::json::parse(in, nullptr, false);
    if (!summary.is_object() || integerAt(summary, "schema").value_or(0) < 1 ||
        !summary.contains("times") || !summary["times"].is_array()) {
        return;
    }
    std::set<int> times;
    for (const nlohmann::json& entry : summary["times"]) {
        const std::optional<long long> time =
            entry.is_object() ? integerAt(entry, "time") : std::nullopt;
        if (!time || *time < std::numeric_limits<int>::min() ||
            *time > std::numeric_limits<int>::max()) {
            return;
        }
        const int t = static_cast<int>(*time);
        times.insert(t);
        // Its count of loops and its loops, each of which is a line of the loop file (a time
        // without its loop file is not exported).
        const auto loops = loopRows.find(t);
        const auto listed = entry.find("loops");
        for (const std::optional<long long> said :
             {integerAt(entry, "loop_count"),
              listed != entry.end() && listed->is_array()
                  ? std::optional<long long>(static_cast<long long>(listed->size()))
                  : std::nullopt}) {
            if (said && loops != loopRows.end() && *said != static_cast<long long>(loops->second)) {
                disagree(summaryFile, pathOf(case_files::resultLoops(t)),
                         "it holds " + std::to_string(*said) + " loops at time " +
                             std::to_string(t) + ", and the loop file " +
                             std::to_string(loops->second));
            }
        }
    }
    for (const auto& [t, rows] : loopRows) {
        if (!times.contains(t)) {
            disagree(pathOf(case_files::resultLoops(t)), summaryFile,
                     "the summary holds no time " + std::to_string(t));
        }
    }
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
    const FileContent found = readFileContent(file);
    if (found.bytes != expected.bytes || found.lines != expected.lines) {
        throw RunError(file + " has " + sizeText(found.bytes, found.lines) +
                           " where the run record " + recordFile_ + " gives " +
                           sizeText(expected.bytes, expected.lines) +
                           ": it was changed after the run",
                       exitData);
    }
    // A record of an earlier version gives no SHA-256.
    if (const auto sha256 = record_->sha256.find(name);
        sha256 != record_->sha256.end() && sha256->second != found.sha256) {
        throw RunError(file +
                           " was changed after the run: its SHA-256 differs from the run "
                           "record " +
                           recordFile_,
                       exitData);
    }
    return file;
}
