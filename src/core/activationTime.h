#pragma once

#include "core/arrays.h"

#include <span>

// Activation times folded into a cycle or a time window.

// `lat` folded forward by whole periods to `time` or later; NaN for a NaN `lat` (or a period
// that cannot fold it); -1 for a `lat` more than two periods before zero.
float checkData(float lat, int time, int period);
// The first of the two times of `timeData` later than `time`, else NaN; a NaN in the first
// column ends the search.
float checkData(const float* timeData, int time);

// The first activation of the series strictly later than `time`, truncated to int; the first
// activation when there is none (wrap-around); -1 for an empty series. The series ends at its
// first -1 or at the end of the row, whichever comes first; NaN entries are passed over.
int findAT(std::span<const float> at, int time);

// For a window starting at `t`: per point (`count` rows) its first activation after `t` and
// the activation after that one. `at` holds one series per row (#P by series length).
Array2D<float> selectAT(const Array2D<float>& at, int t, int count);
