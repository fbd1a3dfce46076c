#pragma once

#include "util/arrays.h"

#include <array>
#include <cstddef>
#include <limits>

// Geometry and statistics helpers of graph construction, loop acceptance and the fronts. A point
// or vector is three consecutive floats x, y, z passed as a pointer to the first; a point set is
// an Array2D<float> whose row i is point i. Arithmetic is single precision unless a function
// says otherwise. Nearest-point searches scan in index order and keep a candidate only when it
// is strictly nearer than the best so far, so ties go to the lowest index.

using Vec3 = std::array<float, 3>;
// A 3 x 3 matrix, row-major.
using Mat3 = std::array<Vec3, 3>;

// --- Validity checks --------------------------------------------------------------------------

// `lat` folded forward by whole periods to `time` or later; NaN for a NaN `lat` (or a period
// that cannot fold it); -1 for a `lat` more than two periods before zero.
float checkData(float lat, int time, int period);
// The first of the two times of `timeData` later than `time`, else NaN; a NaN in the first
// column ends the search.
float checkData(const float* timeData, int time);

// --- Distances, means and statistics ---------------------------------------------------------

float hypot3(const float* v);
float hypot3(float x, float y, float z);
// Differences in single precision, squares, sum and root in double, rounded to float. Every
// distance table and threshold of the engine uses this.
float getEuclidianDistance(const float* p1, const float* p2);
Vec3 getMean(const float* a, const float* b);
// Centroid of the points coord[arr[i]], i = 0..size-1 (NaN components for size 0).
Vec3 geometricMean(int size, const int* arr, const Array2D<float>& coord);
// Centroid of the rows 0..n-1 of `coord`.
Vec3 calculateCenter(const Array2D<float>& coord, int n);
// Root-mean-square deviation of `phases` from `estimate`; returns phases[size-1] as soon as one
// deviation exceeds `intervar`. Needs size >= 1.
float standardDeviation(const float* estimate, const float* phases, int size, float intervar);

// --- Vector algebra and the local frame -------------------------------------------------------

Vec3 normalizeWaveVector(const float* coord);
inline float dotProduct(const float* u, const float* v) {
    return (u[0] * v[0] + u[1] * v[1]) + u[2] * v[2];
}
// Angle between `u` and `v` in radians. The cosine ratio is clamped to [-1, 1] so that exactly
// parallel or opposite vectors give 0 or pi; a zero vector gives NaN.
float getAngle(const float* u, const float* v);
// Unit cross product (NaN components for parallel vectors).
Vec3 crossProduct(const float* u, const float* v);
// The zero vector for a zero `binormal`, else crossProduct(wave, binormal).
Vec3 normalVector(const float* wave, const float* binormal);
// Unit vector perpendicular to `normal` towards the nearest point across `normal` as seen from
// point `key`, or the zero vector when there is none.
Vec3 binormalWaveVector(const Array2D<float>& coord, const float* normal, int key, int size);
// `rotation` applied to `v`.
Vec3 vectorProduct(const float* v, const Mat3& rotation);
float determinant3(const Mat3& m);
// Rows `u`, `v`, `uv`, every element divided by the determinant.
Mat3 toMatrix(const float* u, const float* v, const float* uv);
// Negates `v` and `uv` when a step along `uv` from point `key` comes nearer to `center`.
void checkRotDirection(const float* u, float* v, float* uv, const float* center, int key,
                       const Array2D<float>& coord);
// The angle between `di` and `dj` when `pj` lies in the cone ahead of `pi` along the first axis
// of `rotation` (length 15, width factor 1.5), else 0.
float inConeROC(const float* pi, const float* pj, const float* di, const float* dj,
                const Mat3& rotation);
// The cone test of inConeROC alone: true when `pj` lies in that cone.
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

// --- Key search -------------------------------------------------------------------------------

// Point nearest the midpoint of the two keys, if nearer than 5 and with a numeric time; else -1.
int getMinValue(int key1, int key2, const Array2D<float>& coords, const float* at, int size);
// Nearest point (closer than 400) lying roughly perpendicular to `normal` seen from `key`: an
// angle above 60 and up to 90 degrees; -1 if none.
int findNormalKey(const Array2D<float>& coord, const float* normal, int key, int size);
// Point nearest the midpoint of the two keys (closer than 1000), or -1.
int findClosestKey(int key1, int key2, const Array2D<float>& coord, float aop);
// Index, as a float, of the point of rows 0..aop-1 nearest `point` (closer than 1000), or -1.
float findClosestKey(const float* point, const Array2D<float>& coord, int aop);
