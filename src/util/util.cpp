#include "util/util.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

Vec3 difference(const float* a, const float* b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// From a positive `lat` below `limit`, the additions of `step` that stay inside lat's binade
// [2^(e-1), 2^e), taken at once. The floats of a binade are evenly spaced, and once one addition
// has rounded onto that spacing (a tie rounds to an even multiple), every later addition inside
// the binade adds the same amount d. So the values lat + step, + d, + 2d, ... are the ones the
// plain loop visits, all exact in double. Returns the first of them at `limit` or later, else the
// last one before the binade ends, else `lat` itself when no such run starts here.
float leapWithinBinade(float lat, float limit, float step) {
    int exponent = 0;
    std::frexp(lat, &exponent);
    const double binadeEnd = std::ldexp(1.0, exponent);
    const float first = lat + step;
    const float second = first + step;
    if (!(first > lat && first < limit && second > first &&
          static_cast<double>(second) < binadeEnd)) {
        return lat;
    }
    const double origin = first;
    const double d = static_cast<double>(second) - origin;
    const auto at = [&](std::int64_t j) { return origin + static_cast<double>(j) * d; };
    // The last run value inside the binade.
    auto last = static_cast<std::int64_t>(std::floor((binadeEnd - origin) / d));
    while (last > 0 && !(at(last) < binadeEnd)) {
        --last;
    }
    while (at(last + 1) < binadeEnd) {
        ++last;
    }
    if (at(last) < static_cast<double>(limit)) {
        return static_cast<float>(at(last));
    }
    // The first run value at the limit or later.
    auto reach =
        std::clamp(static_cast<std::int64_t>(std::ceil((static_cast<double>(limit) - origin) / d)),
                   std::int64_t{1}, last);
    while (reach > 1 && at(reach - 1) >= static_cast<double>(limit)) {
        --reach;
    }
    while (at(reach) < static_cast<double>(limit)) {
        ++reach;
    }
    return static_cast<float>(at(reach));
}

} // namespace

float checkData(float lat, int time, int period) {
    if (std::isnan(lat)) {
        return notANumber;
    }
    if (lat < static_cast<float>(-2LL * period)) {
        return -1.0f;
    }
    // Adds the period one float addition at a time until `time` is reached, with runs of equal
    // additions taken at once, so the cost follows the binades crossed, not the distance.
    const float limit = static_cast<float>(time);
    const float step = static_cast<float>(period);
    while (lat < limit) {
        const float next = lat + step;
        // A period below 1, or one too small to move a float this large, can never reach `time`.
        if (!(next > lat)) {
            return notANumber;
        }
        lat = next;
        if (lat < limit && lat > 0.0f) {
            lat = leapWithinBinade(lat, limit, step);
        }
    }
    return lat;
}

float checkData(const float* timeData, int time) {
    for (int i = 0; i < 2; ++i) {
        if (std::isnan(timeData[i])) {
            return notANumber;
        }
        if (timeData[i] > static_cast<float>(time)) {
            return timeData[i];
        }
    }
    return notANumber;
}

float hypot3(const float* v) {
    return hypot3(v[0], v[1], v[2]);
}

float hypot3(float x, float y, float z) {
    return std::sqrt((x * x + y * y) + z * z);
}

float getEuclidianDistance(const float* p1, const float* p2) {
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

float standardDeviation(const float* estimate, const float* phases, int size, float intervar) {
    const float last = phases[size - 1];
    float sum = 0.0f;
    for (int i = 0; i < size; ++i) {
        const float deviation = phases[i] - estimate[i];
        if (std::fabs(deviation) > intervar) {
            return last;
        }
        sum += deviation * deviation;
    }
    return std::sqrt(sum / static_cast<float>(size));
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

Vec3 binormalWaveVector(const Array2D<float>& coord, const float* normal, int key, int size) {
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
    const float d1 = getEuclidianDistance(center, ahead.data());
    const float d2 = getEuclidianDistance(center, behind.data());
    if (d2 > d1) {
        for (int i = 0; i < 3; ++i) {
            uv[i] = -uv[i];
            v[i] = -v[i];
        }
    }
}

float inConeROC(const float* pi, const float* pj, const float* di, const float* dj,
                const Mat3& rotation) {
    return inConeAhead(pi, pj, rotation) ? getAngle(di, dj) : 0.0f;
}

AngleLimit::AngleLimit(float limitDegrees) : limit_(limitDegrees) {
    const double cosine = std::cos(static_cast<double>(limitDegrees) * std::numbers::pi / 180.0);
    clearlyBelow_ = static_cast<float>(cosine + 1e-3);
    clearlyAbove_ = static_cast<float>(cosine - 1e-3);
}

bool AngleLimit::exactly(float ratio) const {
    const float angle = std::acos(std::clamp(ratio, -1.0f, 1.0f));
    const auto degrees = static_cast<float>(static_cast<double>(angle * 180.0f) / std::numbers::pi);
    return degrees > limit_;
}

int getMinValue(int key1, int key2, const Array2D<float>& coords, const float* at, int size) {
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
        const float d = getEuclidianDistance(middle.data(), coords[i]);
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

int findNormalKey(const Array2D<float>& coord, const float* normal, int key, int size) {
    float best = 400.0f;
    int result = -1;
    if (size <= 0) {
        return -1;
    }
    for (int i = 0; i < size; ++i) {
        const float d = getEuclidianDistance(coord[key], coord[i]);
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

int findClosestKey(int key1, int key2, const Array2D<float>& coord, float aop) {
    const Vec3 middle = getMean(coord[key1], coord[key2]);
    float best = 1000.0f;
    int nearest = -1;
    for (int k = 0; static_cast<float>(k) < aop; ++k) {
        const float d = getEuclidianDistance(middle.data(), coord[k]);
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    return nearest;
}

float findClosestKey(const float* point, const Array2D<float>& coord, int aop) {
    float best = 1000.0f;
    int nearest = -1;
    for (int k = 0; k < aop; ++k) {
        const float d = getEuclidianDistance(point, coord[k]);
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    return static_cast<float>(nearest);
}
