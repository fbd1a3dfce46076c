#pragma once

#include <climits>
#include <string>

// Number of lines of a text file: a last line without a line feed counts, the empty rest after
// a final line feed does not. 0 if the file cannot be opened (nothing is logged). Counting
// stops at `limit` lines.
int countLines(const std::string& file, int limit = INT_MAX);
