#pragma once

#include "input/points.h"
#include "log/log.h"

#include <string>
#include <string_view>

// Readers of the engine's input files. Each line is one point: a label, " : ", x, y and z each
// followed by one space, then the activation time (single map; anything after a further space
// is ignored) or one or more activation times separated by single spaces (time series). The
// points always have exactly `count` rows; line k fills row k, rows without a line keep -1.
//
// At most `count` lines are read (a longer file gives one WARNING); a time-series line keeps at
// most seriesLength - 1 times (one WARNING per file for the lines cut). White space at the end
// of a line is not a token. A token that is not a number stops the run with a RunError naming
// the file, the line and the token. A file that cannot be opened is logged and gives points of
// fill values. Each reader logs the number of lines it read.
template <typename Points>
struct PointsRead {
    Points points;
    int linesRead = 0;
};
PointsRead<MapPoints> readMapPoints(const std::string& file, int count, const Log& log);
PointsRead<SeriesPoints> readSeriesPoints(const std::string& file, int count, const Log& log);

// Stops the run before anything is read unless `file` opens and holds a line for each of the
// `count` points the run expects: rows without a line would enter the analysis as points at
// (-1, -1, -1) with the time -1, and a count far beyond the file would only fill memory with
// them. Throws a RunError naming the file (`what` says which one, e.g. "map file") with the
// status for unreadable input; a file that cannot be opened is logged first.
void requirePointLines(const std::string& file, int count, const std::string& what,
                       const Log& log);

// The token as it can be shown in a message: control bytes replaced, long tokens shortened.
std::string printableToken(std::string_view token);
