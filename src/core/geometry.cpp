#include "core/geometry.h"

#include <algorithm>
#include <cmath>

float hypot3(const float* v) {
    return hypot3(v[0], v[1], v[2]);
}

float hypot3(float x, float y, float z) {
    return std::sqrt((x * x + y * y) + z * z);
}

float euclideanDistance(const float* p1, const float* p2) {
    const double dx = p1[0] - p2[0];
    const double dy = p1[1] - p2[1];
    const double dz = p1[2] - p2[2];
    return static_cast<float>(std::sqrt((dy * dy + dx * dx) + dz * dz));
}

Vec3 getMean(const float* a, const float* b) {
    return {(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f, (a[2] + b[2]) * 0.5f};
}

Vec3 geometricMean(int size, const int* arr, const Array2D<float>& coord) {
    Vec3 sum{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < size; ++i) {
        const float* p = coord[arr[i]];
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
    }
    const float count = static_cast<float>(size);
    return {sum[0] / count, sum[1] / count, sum[2] / count};
}

Vec3 calculateCenter(const Array2D<float>& coord, int n) {
    Vec3 sum{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < n; ++i) {
        const float* p = coord[i];
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
    }
    const float count = static_cast<float>(n);
    return {sum[0] / count, sum[1] / count, sum[2] / count};
}

Vec3 normalizeWaveVector(const float* coord) {
    const float length = hypot3(coord);
    return {coord[0] / length, coord[1] / length, coord[2] / length};
}

float getAngle(const float* u, const float* v) {
    const float ratio = dotProduct(u, v) / (hypot3(u) * hypot3(v));
    // Rounding pushes the ratio of exactly parallel or opposite vectors just past +-1; NaN passes
    // through unchanged.
    return std::acos(std::clamp(ratio, -1.0f, 1.0f));
}

Vec3 crossProduct(const float* u, const float* v) {
    const float x = u[1] * v[2] - v[1] * u[2];
    const float y = u[2] * v[0] - v[2] * u[0];
    const float z = u[0] * v[1] - u[1] * v[0];
    const float length = hypot3(x, y, z);
    return {x / length, y / length, z / length};
}

Vec3 normalVector(const float* wave, const float* binormal) {
    if (hypot3(binormal) == 0.0f) {
        return {0.0f, 0.0f, 0.0f};
    }
    return crossProduct(wave, binormal);
}

Vec3 vectorProduct(const float* v, const Mat3& rotation) {
    Vec3 out{};
    for (int i = 0; i < 3; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < 3; ++j) {
            sum += rotation[i][j] * v[j];
        }
        out[i] = sum;
    }
    return out;
}

float determinant3(const Mat3& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[2][1] * m[1][2]) -
           m[0][1] * (m[2][2] * m[1][0] - m[1][2] * m[2][0]) +
           m[0][2] * (m[2][1] * m[1][0] - m[1][1] * m[2][0]);
}

Mat3 toMatrix(const float* u, const float* v, const float* uv) {
    Mat3 m{{{u[0], u[1], u[2]}, {v[0], v[1], v[2]}, {uv[0], uv[1], uv[2]}}};
    const float det = determinant3(m);
    for (Vec3& row : m) {
        for (float& element : row) {
            element /= det;
        }
    }
    return m;
}

void checkRotDirection(const float* /*u*/, float* v, float* uv, const float* center, int key,
                       const Array2D<float>& coord) {
    const float* p = coord[key];
    const Vec3 ahead{p[0] + uv[0], p[1] + uv[1], p[2] + uv[2]};
    const Vec3 behind{p[0] - uv[0], p[1] - uv[1], p[2] - uv[2]};
    const float d1 = euclideanDistance(center, ahead.data());
    const float d2 = euclideanDistance(center, behind.data());
    if (d2 > d1) {
        for (int i = 0; i < 3; ++i) {
            uv[i] = -uv[i];
            v[i] = -v[i];
        }
    }
}
