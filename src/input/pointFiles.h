#pragma once

#include "input/points.h"

#include <string>
#include <string_view>

// Readers of the engine's input files. Each line is one point: a label, " : ", x, y and z each
// followed by one space, then the activation time (single map; anything after a further space
// is ignored) or one or more activation times separated by single spaces (time series). The
// list always has exactly `aop` rows; line k fills row k, rows without a line keep -1.
//
// At most `aop` lines are read (a longer file gives one WARNING); a time-series line keeps at
// most seriesLength - 1 times (one WARNING per file for the lines cut). White space at the end
// of a line is not a token. A token that is not a number stops the run with a RunError naming
// the file, the line and the token. A file that cannot be opened is logged and gives a list of
// fill values. `parsed`, when given, receives the number of lines read.
NodeListReg inputToListReg(const std::string& file, int aop, int* parsed = nullptr);
NodeListIrr inputToListIrr(const std::string& file, int aop, int* parsed = nullptr);

// Stops the run before anything is read unless `file` opens and holds a line for each of the
// `aop` points the run expects: rows without a line would enter the analysis as points at
// (-1, -1, -1) with the time -1, and an `aop` far beyond the file would only fill memory with
// them. Throws a RunError naming the file (`what` says which one, e.g. "map file") with the
// status for unreadable input; a file that cannot be opened is logged first.
void requirePointLines(const std::string& file, int aop, const std::string& what);

// The token as it can be shown in a message: control bytes replaced, long tokens shortened.
std::string printableToken(std::string_view token);
