#pragma once

#include <climits>
#include <string>

// Number of lines of a text file: a last line without a line feed counts, the empty rest after
// a final line feed does not. 0 if the file cannot be opened or is not a regular file (nothing
// is logged). Counting stops at `limit` lines. A line longer than maxLineBytes (see
// input/inputFile.h) stops the run with a RunError naming the file and the line.
int countLines(const std::string& file, int limit = INT_MAX);
