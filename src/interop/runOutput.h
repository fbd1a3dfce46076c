#pragma once

#include "log/log.h"
#include "output/runRecord.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The result files of an output folder as kavro-export takes them, read with the folder's lock
// held. A result file is one whose name fits a pattern of case_files for the output folder.
//  - With a run record (output/runRecord.h) of a complete run: exactly the result files the
//    record lists, each checked against the record when it is read; one INFO line "Results of
//    the run of <started> (complete)" says which run. Result files of earlier runs still in the
//    folder are left out with one WARNING that says how many and names the first two. A record
//    of a run that is still marked running or that failed is refused: the files of a run that
//    did not complete are not a whole result, and a partial time series or a missing focal file
//    would read as a finding.
//  - Without a record (deleted, left out of a copy of the folder, or a folder of a version before
//    the record): every result file in the folder, with one WARNING saying so, as long as they
//    agree with each other: every name that carries a point count carries the same one, the loop
//    and focal files index only points below it, and summary.json, when there is one, holds
//    every time that has a loop file, with as many loops there (its count and its list) as the
//    loop file has lines. Files that disagree are of different runs (those of a run killed
//    after it wrote some of its files, beside those of the run before it): they stop with a
//    RunError (data status) that names two files that disagree and how.
class RunOutput {
public:
    // Reads the record of `folder` and lists its result files. A record that cannot be read, or
    // whose status is not "complete", stops with a RunError (data status) naming the record; so
    // do result files that disagree in a folder without a record.
    RunOutput(const std::string& folder, const Log& log);

    bool recorded() const { return record_.has_value(); }
    // The result files taken, sorted by name.
    const std::vector<std::string>& names() const { return names_; }
    bool has(const std::string& name) const;
    // The path of the taken result file `name`, to read it. With a record the file must exist and
    // have the size, the line count (line feeds) and the SHA-256 the record gives (a record of
    // an earlier version gives no SHA-256), else the export stops with a RunError (data status)
    // naming the file and what differs. A name that is not taken is a fault of the caller
    // (std::logic_error).
    std::string path(const std::string& name) const;

private:
    void refuseUnfinished() const;
    void refuseDisagreement() const;

    std::filesystem::path folder_;
    std::string recordFile_;
    std::optional<RunRecord> record_;
    std::map<std::string, WrittenFile> listed_;
    std::vector<std::string> names_;
};
