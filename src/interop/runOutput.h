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
//  - Without a record (a folder of an earlier version): every result file in the folder, with one
//    WARNING saying so.
class RunOutput {
public:
    // Reads the record of `folder` and lists its result files. A record that cannot be read, or
    // whose status is not "complete", stops with a RunError (data status) naming the record.
    RunOutput(const std::string& folder, const Log& log);

    bool recorded() const { return record_.has_value(); }
    // The result files taken, sorted by name.
    const std::vector<std::string>& names() const { return names_; }
    bool has(const std::string& name) const;
    // The path of the taken result file `name`, to read it. With a record the file must exist and
    // have the size and line count (line feeds) the record gives, else the export stops with a
    // RunError (data status) naming the file and what differs. A name that is not taken is a
    // fault of the caller (std::logic_error).
    std::string path(const std::string& name) const;

private:
    void refuseUnfinished() const;

    std::filesystem::path folder_;
    std::string recordFile_;
    std::optional<RunRecord> record_;
    std::map<std::string, WrittenFile> listed_;
    std::vector<std::string> names_;
};
