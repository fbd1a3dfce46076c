#pragma once

#include "core/arrays.h"
#include "input/points.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace fixtures {

// Points at the origin with the given times, for detector tests that read no coordinates.
inline MapPoints timesOnly(std::vector<float> times) {
    const int n = static_cast<int>(times.size());
    return MapPoints{Array2D<float>(n, 3, 0.0f), std::move(times)};
}

// `n` points spread evenly over a sphere of `radius` round the origin (a Fibonacci lattice).
inline Array2D<float> spherePoints(int n, float radius) {
    Array2D<float> coord(n, 3, 0.0f);
    const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - 2.0 * (i + 0.5) / n;
        const double r = std::sqrt(1.0 - z * z);
        const double theta = golden * i;
        coord[i][0] = static_cast<float>(radius * r * std::cos(theta));
        coord[i][1] = static_cast<float>(radius * r * std::sin(theta));
        coord[i][2] = static_cast<float>(radius * z);
    }
    return coord;
}

// Activation circulating round the z axis once per `period`: the time grows with the angle
// about the axis, counter-clockwise seen from +z, from 0 on the +x side.
inline std::vector<float> rotorTimes(const Array2D<float>& coord, float period) {
    std::vector<float> at(static_cast<std::size_t>(coord.rows()));
    for (int i = 0; i < coord.rows(); ++i) {
        double angle =
            std::atan2(static_cast<double>(coord[i][1]), static_cast<double>(coord[i][0]));
        if (angle < 0.0) {
            angle += 2.0 * std::numbers::pi;
        }
        at[static_cast<std::size_t>(i)] =
            static_cast<float>(angle / (2.0 * std::numbers::pi) * period);
    }
    return at;
}

// Activation spreading from the point `origin` at `speed` (length per time).
inline std::vector<float> focalTimes(const Array2D<float>& coord, int origin, float speed) {
    std::vector<float> at(static_cast<std::size_t>(coord.rows()));
    for (int i = 0; i < coord.rows(); ++i) {
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double d = static_cast<double>(coord[i][k]) - coord[origin][k];
            d2 += d * d;
        }
        at[static_cast<std::size_t>(i)] = static_cast<float>(std::sqrt(d2) / speed);
    }
    return at;
}

// How many times the closed path through the points `nodes` winds round the z axis,
// counter-clockwise seen from +z positive.
template <typename Nodes>
double windingAroundZ(const Array2D<float>& coord, const Nodes& nodes) {
    double turned = 0.0;
    const std::size_t size = nodes.size();
    for (std::size_t i = 0; i < size; ++i) {
        const float* a = coord[nodes[i]];
        const float* b = coord[nodes[(i + 1) % size]];
        double step = std::atan2(static_cast<double>(b[1]), static_cast<double>(b[0])) -
                      std::atan2(static_cast<double>(a[1]), static_cast<double>(a[0]));
        while (step > std::numbers::pi) {
            step -= 2.0 * std::numbers::pi;
        }
        while (step <= -std::numbers::pi) {
            step += 2.0 * std::numbers::pi;
        }
        turned += step;
    }
    return turned / (2.0 * std::numbers::pi);
}

} // namespace fixtures
