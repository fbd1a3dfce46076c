#pragma once

#include "core/caseFiles.h"
#include "output/writeReport.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The record of one run of a program over a case folder, kept as "run.json" in the output
// folder: which program and version, the command line, when it started and ended, how it ended,
// the settings as they were used, and every file it put in place. It is written when the run
// starts (status "running") and again when it ends ("complete", or "failed" with the error), so
// that readers of the folder can tell the files of the last complete run from older ones, and a
// file changed after the run (by its size, its line count and its SHA-256) from the one the run
// wrote.
struct RunRecord {
    static constexpr const char* fileName = case_files::runRecord.data();
    static constexpr int schema = 1;

    std::string program;
    std::string version;
    std::vector<std::string> commandLine;
    // UTC, ISO 8601 ("2026-12-25T03:40:00Z"); `finished` is empty while the run goes on.
    std::string started;
    std::string finished;
    // "running", "complete" or "failed".
    std::string status = "running";
    int exitStatus = 0;
    // The message that ended a failed run.
    std::string error;
    // The threads the run's parallel stages could use (0 in a record that does not say).
    int threads = 0;
    // The settings as used: a JSON object, as text.
    std::string settings = "{}";
    // The files put in place, by name inside the output folder, sorted by name; a file written
    // several times is listed once, as it was written last.
    std::vector<WrittenFile> files;
    // The SHA-256 of listed files (64 lower-case hexadecimal digits), by name. writeRunRecord
    // adds that of every listed file not given here, as the file is when the record is written.
    // A record of an earlier version has none: its files are checked by size and lines only.
    std::map<std::string, std::string> sha256;

    bool operator==(const RunRecord&) const = default;
};

// Now, in the form of RunRecord::started.
std::string utcNow();

// The files of `report` inside `outputFolder`, by name, sorted, each as written last.
std::vector<WrittenFile> filesOf(const WriteReport& report, const std::string& outputFolder);

// What a file holds now, read once from its start to its end: its size in bytes, its line feeds
// and its SHA-256 (64 lower-case hexadecimal digits). A file that cannot be opened or read stops
// with a RunError (data status): "Unable to open file: <path> (<reason>)", "Unable to read
// file: ...".
struct FileContent {
    std::size_t bytes = 0;
    std::size_t lines = 0;
    std::string sha256;
};
FileContent readFileContent(const std::string& path);

// Writes `record` as outputFolder/run.json (an OutputFile); returns whether it is in place (a
// failure is logged as every other file's). Each listed file's SHA-256 is the record's, else
// that of the file in the folder now; a file that cannot be read then is listed without one,
// with a WARNING.
bool writeRunRecord(const std::string& outputFolder, const RunRecord& record, const Log& log);

// The record in outputFolder/run.json, or nothing when there is none. A record that cannot be
// read or does not have the form above stops with a RunError (data status) naming the file.
std::optional<RunRecord> readRunRecord(const std::string& outputFolder);
