#pragma once

#include "core/caseFiles.h"
#include "log/log.h"
#include "output/writeReport.h"

#include <string>
#include <string_view>

// What every stage of a run that reads the case folder or writes results is handed: the case
// folder, the log, and the report of the files that could not be written. The log and the
// report are borrowed from the run's entry point, which outlives the stages.
class RunSummary;

struct RunContext {
    std::string root;
    const Log& log;
    WriteReport& writes;
    // The findings for summary.json, when the run gathers them (the engine's runs do).
    RunSummary* summary = nullptr;

    std::string inputPath(std::string_view name) const { return case_files::inputPath(root, name); }
    std::string outputPath(std::string_view name) const {
        return case_files::outputPath(root, name);
    }
};
