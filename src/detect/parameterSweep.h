#pragma once

#include "log/log.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// Helpers of the parameter sweeps of the detectors.
namespace sweep {

// The steps (step, value) at which a sweep laid out ahead of its run stopped, to be logged by
// warn when the run reaches them.
using Stalls = std::vector<std::pair<float, float>>;

// value += step, when that moves it forward. A step that cannot move it (not positive, not a
// number, or too small for the value) would repeat the same sweep step for ever: it is added
// to `stalls` and the sweep ends after the current step.
inline bool tryAdvance(float& value, float step, Stalls& stalls) {
    const float next = value + step;
    if (!(next > value)) {
        stalls.emplace_back(step, value);
        return false;
    }
    value = next;
    return true;
}

// One warning per recorded stall, in their order.
inline void warn(const Stalls& stalls, const Log& log) {
    for (const auto& [step, value] : stalls) {
        log.warning("Sweep step %%f does not advance from %%f; the sweep stops here", step, value);
    }
}

// The number of iterations over a table of `length` values: `iterations`, at most `length`.
inline int iterationsWithin(int iterations, std::size_t length) {
    return std::clamp(iterations, 0, static_cast<int>(length));
}

} // namespace sweep
