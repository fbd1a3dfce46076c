#pragma once

#include "logging/logging.h"

#include <algorithm>
#include <cstddef>

// Helpers of the parameter sweeps of the detectors.
namespace sweep {

// value += step, when that moves it forward. A step that cannot move it (not positive, not a
// number, or too small for the value) would repeat the same sweep step for ever: it is logged
// and the sweep ends after the current step.
inline bool advance(float& value, float step) {
    const float next = value + step;
    if (!(next > value)) {
        WARNING("Sweep step %%f does not advance from %%f; the sweep stops here", step, value);
        return false;
    }
    value = next;
    return true;
}

// The number of iterations over a table of `length` values: `iterations`, at most `length`.
inline int iterationsWithin(int iterations, std::size_t length) {
    return std::clamp(iterations, 0, static_cast<int>(length));
}

} // namespace sweep
