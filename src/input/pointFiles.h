#pragma once

#include "input/points.h"
#include "log/log.h"

#include <string>
#include <string_view>

// Readers of the engine's input files. Each line is one point: a label, then x, y and z, then
// the activation time (single map; anything after it is not read) or one or more activation
// times (time series). The label is everything up to the first " : " (in a line without one, up
// to the first colon with a space or tab on each side); a line with neither loses its first two
// characters ("0:1 2 3 4", "x 1 2 3 4"), unless they belong to a number ("29.173 -29.988 ...",
// "7 1 2 3 4"): such a line has no label, and it stops the run with a RunError naming the file,
// the line and the form expected ("k : x y z t"). Runs of spaces and tabs separate the numbers
// like one space; white space at the end of a line is not a token. The points always have
// exactly `count` rows; line k fills row k, rows without a line keep -1.
//
// Every number must be a whole token: decimal (with an exponent), hexadecimal, infinity or
// not-a-number, with an optional sign. Any other token, a number beyond the float range, or a
// coordinate that is not finite stops the run with a RunError naming the file, the line and the
// token. A time may be NaN (a point without activation) or infinite. A line with fewer numbers
// than the caller uses reads its last number again for the missing ones (one WARNING per file
// naming the first such line).
//
// At most `count` lines are read (a longer file gives one WARNING); a time-series line keeps at
// most seriesLength - 1 times (one WARNING per file for the lines cut). A file that cannot be
// opened, or is not a regular file (see input/inputFile.h), is logged with the reason and gives
// points of fill values. A line longer than maxLineBytes stops the run with a RunError naming
// the file and the line. Each reader logs the number of lines it read.
template <typename Points>
struct PointsRead {
    Points points;
    int linesRead = 0;
};
PointsRead<MapPoints> readMapPoints(const std::string& file, int count, const Log& log);
PointsRead<SeriesPoints> readSeriesPoints(const std::string& file, int count, const Log& log);
// A mesh file, in the single-map form, of which only the coordinates are used: a line of three
// numbers (x y z) is complete; the times are read as in readMapPoints.
PointsRead<MapPoints> readMeshPoints(const std::string& file, int count, const Log& log);

// Stops the run before anything is read unless `file` opens and holds a line for each of the
// `count` points the run expects: rows without a line would enter the analysis as points at
// (-1, -1, -1) with the time -1, and a count far beyond the file would only fill memory with
// them. Throws a RunError naming the file (`what` says which one, e.g. "map file") with the
// status for unreadable input; a file that cannot be opened, or is not a regular file, is
// logged first with the reason.
void requirePointLines(const std::string& file, int count, const std::string& what, const Log& log);

// The token as it can be shown in a message: control bytes replaced, long tokens shortened.
std::string printableToken(std::string_view token);
