#pragma once

#include "core/arrays.h"

#include <cstdint>
#include <optional>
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

// The latest activation time of the series (#P by series length): the finite times of each row
// up to its first -1. NaN when there is none.
double lastActivation(const Array2D<float>& series);

// The phase of `lat` in a cycle of `period` (at least 1) after moving it back by `shift`: the
// time truncated, moved and folded by the remainder, which keeps the sign of the dividend. No
// phase for a missing time, one beyond the int range, or a negative remainder.
std::optional<std::int64_t> cyclePhase(float lat, int shift, int period);
