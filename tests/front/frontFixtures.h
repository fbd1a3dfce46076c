#pragma once

#include "core/arrays.h"
#include "core/geometry.h"
#include "support/pointSets.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

namespace front_fixtures {

inline constexpr float noTime = std::numeric_limits<float>::quiet_NaN();

using testing_support::line;
using testing_support::points;

// `n` points on a coarse lattice inside a box of about `extent`, so that many pairs lie at
// exactly equal distances; coordinates come from raw engine output so they match everywhere.
inline Array2D<float> latticeCloud(int n, float extent, float step, unsigned seed) {
    std::mt19937 engine(seed);
    const auto cells = static_cast<unsigned>(extent / step) + 1u;
    Array2D<float> out(n, 3, 0.0f);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            out[i][k] = static_cast<float>(engine() % cells) * step;
        }
    }
    return out;
}

// `n` points spread over a box of `extent` with coordinates of no particular step, so that sums
// of their differences round differently in different orders.
inline Array2D<float> scatteredCloud(int n, float extent, unsigned seed) {
    std::mt19937 engine(seed);
    Array2D<float> out(n, 3, 0.0f);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            out[i][k] = static_cast<float>(engine() % 1000000u) * (extent / 1000000.0f);
        }
    }
    return out;
}

// Equal values, or both not-a-number.
inline bool sameValue(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace front_fixtures
