#pragma once

#include "output/runContext.h"
#include "pipeline/stageObserver.h"
#include "settings/options.h"

// Runs one analysis of the case folder `run.root`: the time-series pipeline for a period of -1
// and the single-map pipeline otherwise, then logs the elapsed time. Option values the chosen
// pipeline cannot work with, and a missing or read-only output folder, stop the run with a
// RunError before any file is touched.
void runAnalysis(const Options& o, const RunContext& run, StageObserver* observer = nullptr);

// The engine's entry point: parse, announce, run, with the log on `sink`. Returns the process
// exit status: 0 after a completed run or the help page, 1 after a command-line error or a
// refused option value, 2 when input cannot be read or output cannot be written (or the run
// stopped on any other error).
int engineMain(int argc, const char* const* argv, LogSink& sink);
