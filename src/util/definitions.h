#pragma once

#include "util/arrays.h"
#include "util/options.h"

#include <climits>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

// Number of lines of a text file: a last line without a line feed counts, the empty rest after
// a final line feed does not. 0 if the file cannot be opened (nothing is logged). Counting
// stops at `limit` lines.
int countLines(const std::string& file, int limit = INT_MAX);

// Indices 0..n-1 ordered by ascending value with a stable sort: equal values keep ascending
// index order. Not-a-number values sort after every number.
std::vector<std::size_t> sortIndices(const std::vector<float>& v);

// The first activation of the series strictly later than `time`, truncated to int; the first
// activation when there is none (wrap-around); -1 for an empty series. The series ends at its
// first -1 or at the end of the row, whichever comes first; NaN entries are passed over.
int findAT(std::span<const float> at, int time);

// For a window starting at `t`: per point (o.aop rows) its first activation after `t` and the
// activation after that one.
Array2D<float> selectAT(const Array2D<float>& at, int t, const Options& o);

// (largest - smallest) / period over the first `aop` values, starting from -1 and 5000.
float getSilentTime(const float* at, int aop, int period);
