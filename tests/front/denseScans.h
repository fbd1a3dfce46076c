#pragma once

#include "core/geometry.h"

#include <cmath>

// Linear scans in index order, the reference the front's indexed searches must match: every
// candidate is tested with euclideanDistance and kept only when strictly nearer than the best
// so far, so ties go to the lowest index.
namespace dense_scan {

inline Vec3 difference(const float* a, const float* b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// Nearest point (closer than 400) lying roughly perpendicular to `normal` seen from `key`: an
// angle above 60 and up to 90 degrees; -1 if none.
inline int findNormalKey(const Array2D<float>& coord, const float* normal, int key, int size) {
    float best = 400.0f;
    int result = -1;
    if (size <= 0) {
        return -1;
    }
    for (int i = 0; i < size; ++i) {
        const float d = euclideanDistance(coord[key], coord[i]);
        if (i == key || !(d < best)) {
            continue;
        }
        const Vec3 r = difference(coord[i], coord[key]);
        const float cosine = std::cos(getAngle(normal, r.data()));
        if (cosine >= 0.0f && cosine < 0.5f) {
            result = i;
            best = d;
        }
    }
    return result;
}

// Unit vector perpendicular to `normal` towards the nearest point across `normal` as seen from
// point `key`, or the zero vector when there is none.
inline Vec3 binormalWaveVector(const Array2D<float>& coord, const float* normal, int key,
                               int size) {
    const int across = findNormalKey(coord, normal, key, size);
    if (across == -1) {
        return {0.0f, 0.0f, 0.0f};
    }
    Vec3 r = difference(coord[across], coord[key]);
    const float angle = getAngle(normal, r.data());
    const float normalLength = hypot3(normal);
    const float rLength = hypot3(r.data());
    const float along = std::cos(angle) * rLength;
    for (int i = 0; i < 3; ++i) {
        r[i] -= along * normal[i] / normalLength;
    }
    const float length = hypot3(r.data());
    return {r[0] / length, r[1] / length, r[2] / length};
}

// Point nearest the midpoint of the two keys, if nearer than 5 and with a numeric time; else -1.
inline int getMinValue(int key1, int key2, const Array2D<float>& coords, const float* at,
                       int size) {
    if (key1 == -1 || key2 == -1) {
        return -1;
    }
    const Vec3 middle = getMean(coords[key1], coords[key2]);
    if (std::isnan(at[key1]) || std::isnan(at[key2]) || size <= 0) {
        return -1;
    }
    float best = 1000.0f;
    int nearest = -1;
    for (int i = 0; i < size; ++i) {
        const float d = euclideanDistance(middle.data(), coords[i]);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (nearest != -1 && best < 5.0f && !std::isnan(at[nearest])) {
        return nearest;
    }
    return -1;
}

// Point nearest the midpoint of the two keys (closer than 1000), or -1.
inline int nearestToMidpoint(int key1, int key2, const Array2D<float>& coord, int count) {
    const Vec3 middle = getMean(coord[key1], coord[key2]);
    float best = 1000.0f;
    int nearest = -1;
    for (int k = 0; k < count; ++k) {
        const float d = euclideanDistance(middle.data(), coord[k]);
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    return nearest;
}

// The point of rows 0..count-1 nearest `point` (closer than 1000), or -1.
inline int nearestPoint(const float* point, const Array2D<float>& coord, int count) {
    float best = 1000.0f;
    int nearest = -1;
    for (int k = 0; k < count; ++k) {
        const float d = euclideanDistance(point, coord[k]);
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    return nearest;
}

} // namespace dense_scan
