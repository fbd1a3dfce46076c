#pragma once

#include "core/arrays.h"
#include "core/geometry.h"

#include <initializer_list>
#include <vector>

// Small point sets for the tests, one row of x, y, z per point.
namespace testing_support {

inline Array2D<float> points(const std::vector<Vec3>& rows) {
    Array2D<float> out(static_cast<int>(rows.size()), 3, 0.0f);
    for (int i = 0; i < out.rows(); ++i) {
        for (int k = 0; k < 3; ++k) {
            out[i][k] = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
        }
    }
    return out;
}

inline Array2D<float> points(std::initializer_list<Vec3> rows) {
    return points(std::vector<Vec3>(rows));
}

// Points on the x axis at the given positions.
inline Array2D<float> line(const std::vector<float>& xs) {
    Array2D<float> out(static_cast<int>(xs.size()), 3, 0.0f);
    for (int i = 0; i < out.rows(); ++i) {
        out[i][0] = xs[static_cast<std::size_t>(i)];
    }
    return out;
}

inline Array2D<float> line(std::initializer_list<float> xs) {
    return line(std::vector<float>(xs));
}

} // namespace testing_support
