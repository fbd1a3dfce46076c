#pragma once

#include <climits>

// The one float-to-int conversion of the engine: truncation toward zero, with a defined result
// for values that have no int: not-a-number and values outside the int range give INT_MIN
// (the value the x86 conversion instruction produces), so results stay deterministic.
constexpr int truncToInt(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}
