#pragma once

#include "core/geometry.h"

#include <limits>

// The question "is getAngle(u, v) in degrees above the limit?", the degrees formed as the float
// angle times 180, divided by pi in double precision. The same answer as that formula, with the
// arc cosine taken only for the angles within a hair of the limit.
class AngleLimit {
public:
    // `limitDegrees` within 5 to 175.
    explicit AngleLimit(float limitDegrees);

    // `uLength` and `vLength` are hypot3 of the two vectors.
    bool exceededBy(const float* u, float uLength, const float* v, float vLength) const {
        const float ratio = dotProduct(u, v) / (uLength * vLength);
        // The arc cosine falls as the ratio rises: a ratio clearly above (below) the cosine of
        // the limit is an angle clearly below (above) it, far beyond the few ulps of error of
        // acos. NaN goes to the exact formula, which answers false.
        if (ratio > clearlyBelow_) {
            return false;
        }
        if (ratio < clearlyAbove_) {
            return true;
        }
        return exactly(ratio);
    }

    // The same with the inverses of the lengths at hand (inverseOf): the ratio is estimated by
    // products and formed by its division only near the limit.
    bool exceededBy(const float* u, float uLength, float uInverse, const float* v, float vLength,
                    float vInverse) const {
        // The estimate lies within a few millionths of the ratio, or is not a number.
        const float estimate = dotProduct(u, v) * uInverse * vInverse;
        if (estimate > clearlyBelowEstimate()) {
            return false;
        }
        if (estimate < clearlyAboveEstimate()) {
            return true;
        }
        return exceededBy(u, uLength, v, vLength);
    }
    // An estimate dot(u, v) * uInverse * vInverse above this is an angle below the limit, one
    // below clearlyAboveEstimate an angle above it.
    float clearlyBelowEstimate() const { return clearlyBelow_ + 1e-5f; }
    float clearlyAboveEstimate() const { return clearlyAbove_ - 1e-5f; }

    // 1 / length for a length between 1e-15 and 1e15, where the estimate holds; NaN otherwise,
    // which leaves the answer to the division.
    static float inverseOf(float length) {
        return length >= 1e-15f && length <= 1e15f ? 1.0f / length
                                                   : std::numeric_limits<float>::quiet_NaN();
    }

private:
    bool exactly(float ratio) const;

    float limit_;
    float clearlyBelow_;
    float clearlyAbove_;
};
