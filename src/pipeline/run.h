#pragma once

#include "settings/options.h"

// Runs one analysis: builds the parameter set, runs the time-series pipeline for a period of -1
// and the single-map pipeline otherwise, and logs the elapsed time. Option values the chosen
// pipeline cannot work with stop the run with a RunError before any file is touched.
void runCalculation(Options& o);

// The engine's entry point: parse, announce, run. Returns the process exit status: 0 after a
// completed run or the help page, 1 after a command-line error or a refused option value, 2
// when input cannot be read or output cannot be written.
int engineMain(int argc, const char* const* argv);
