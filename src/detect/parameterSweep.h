#pragma once

#include "log/log.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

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

// The steps (step, value) at which a sweep laid out ahead of its run stopped, to be logged by
// warn when the run reaches them.
using Stalls = std::vector<std::pair<float, float>>;

// advance without the warning: a step that cannot move the value is added to `stalls`.
inline bool tryAdvance(float& value, float step, Stalls& stalls) {
    const float next = value + step;
    if (!(next > value)) {
        stalls.emplace_back(step, value);
        return false;
    }
    value = next;
    return true;
}

// The warnings of advance for the recorded stalls, in their order.
inline void warn(const Stalls& stalls) {
    for (const auto& [step, value] : stalls) {
        WARNING("Sweep step %%f does not advance from %%f; the sweep stops here", step, value);
    }
}

// The number of iterations over a table of `length` values: `iterations`, at most `length`.
inline int iterationsWithin(int iterations, std::size_t length) {
    return std::clamp(iterations, 0, static_cast<int>(length));
}

} // namespace sweep
