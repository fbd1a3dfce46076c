#pragma once

#include "core/arrays.h"

#include <array>

// Vector geometry of graph construction, loop acceptance and the fronts. A point or vector is
// three consecutive floats x, y, z passed as a pointer to the first; a point set is an
// Array2D<float> whose row i is point i (#P by 3). Arithmetic is single precision unless a
// function says otherwise.

using Vec3 = std::array<float, 3>;
// A 3 x 3 matrix, row-major.
using Mat3 = std::array<Vec3, 3>;

// --- Lengths, distances and means --------------------------------------------------------------

float hypot3(const float* v);
float hypot3(float x, float y, float z);
// Differences in single precision, squares, sum and root in double, rounded to float. Every
// distance table and threshold of the engine uses this.
float euclideanDistance(const float* p1, const float* p2);
Vec3 getMean(const float* a, const float* b);
// Centroid of the points coord[arr[i]], i = 0..size-1 (NaN components for size 0).
Vec3 geometricMean(int size, const int* arr, const Array2D<float>& coord);
// Centroid of the rows 0..n-1 of `coord`.
Vec3 calculateCenter(const Array2D<float>& coord, int n);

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
// `rotation` applied to `v`.
Vec3 vectorProduct(const float* v, const Mat3& rotation);
float determinant3(const Mat3& m);
// Rows `u`, `v`, `uv`, every element divided by the determinant.
Mat3 toMatrix(const float* u, const float* v, const float* uv);
// Negates `v` and `uv` when a step along `uv` from point `key` comes nearer to `center`.
void checkRotDirection(const float* u, float* v, float* uv, const float* center, int key,
                       const Array2D<float>& coord);
