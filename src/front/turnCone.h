#pragma once

#include "core/geometry.h"

#include <cstddef>

// The ROC cone test: true when `pj` lies in the cone ahead of `pi` along the first axis of
// `rotation` (length 15, width factor 1.5).
inline bool inConeAhead(const float* pi, const float* pj, const Mat3& rotation) {
    const float offset[3] = {pj[0] - pi[0], pj[1] - pi[1], pj[2] - pi[2]};
    // The rows of vectorProduct one by one, the axial one first: most points fail on it.
    const auto row = [&](int k) {
        float sum = 0.0f;
        for (int j = 0; j < 3; ++j) {
            sum += rotation[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] * offset[j];
        }
        return sum;
    };
    const float w0 = row(0);
    if (!(w0 < 15.0f && w0 > 0.0f)) {
        return false;
    }
    const float w1 = row(1);
    const float w2 = row(2);
    const float axial = w0 * w0;
    const float across1 = w1 * w1;
    const float across2 = w2 * w2;
    // The sum of the two quotients and the product of their sum with 1 / 2.25 differ by a few
    // ulps: well away from the bound the product decides; near it, and for tiny or huge values,
    // the quotients do.
    const float estimate = (across2 + across1) * (1.0f / 2.25f);
    if (estimate >= 1e-30f && estimate <= 1e30f) {
        if (axial > estimate * 1.00001f) {
            return true;
        }
        if (axial < estimate * 0.99999f) {
            return false;
        }
    }
    return axial > across2 / 2.25f + across1 / 2.25f;
}

// The angle between `di` and `dj` when `pj` lies in the cone ahead of `pi` (inConeAhead), else 0.
float inConeROC(const float* pi, const float* pj, const float* di, const float* dj,
                const Mat3& rotation);
