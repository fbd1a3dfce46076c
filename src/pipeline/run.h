#pragma once

#include "output/runContext.h"
#include "pipeline/stageObserver.h"
#include "settings/options.h"

#include <optional>
#include <string>
#include <vector>

// Runs one analysis of the case folder `run.root`: the time-series pipeline for a period of -1
// and the single-map pipeline otherwise, then logs the elapsed time. Option values the chosen
// pipeline cannot work with, and a missing or read-only output folder, stop the run with a
// RunError before any file is touched. Otherwise the run holds the lock of its output folder
// from start to end (another run on the folder stops with a RunError) and keeps its run record
// there (run.json: `commandLine`, the settings as used, the files written, how it ended).
// Returns the exit status of a run that went to its end: 0, or 2 when an output file could not
// be written.
int runAnalysis(const Options& o, const RunContext& run,
                const std::vector<std::string>& commandLine, StageObserver* observer = nullptr);

// Parses the engine's command line into `o`, the help page and the version to standard output,
// a command-line error to standard error. Returns the exit status when the program ends there
// (0 after the help page or the version, 1 after an error), else nothing.
std::optional<int> parseEngineCommandLine(int argc, const char* const* argv, Options& o);

// The engine's entry point: parse, announce, run, with the log on `sink`. Returns the process
// exit status: 0 after a completed run or the help page, 1 after a command-line error or a
// refused option value, 2 when input cannot be read or output cannot be written (or the run
// stopped on any other error).
int engineMain(int argc, const char* const* argv, LogSink& sink);
