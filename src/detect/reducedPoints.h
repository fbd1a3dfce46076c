#pragma once

#include "core/arrays.h"

#include <vector>

// The reduced point set of a single map that the single-map searches build their graphs on:
// the point count, the coordinates (one row of x, y, z per point) and one activation time per
// point. A view: the arrays belong to the front (or whoever made them) and must outlive every
// use of the view and every graph built from it.
struct ReducedPoints {
    int aop;
    const Array2D<float>& coord;
    const float* at;
};

namespace reduced_points_detail {
inline const Array2D<float>& coordsOf(const Array2D<float>& coord) {
    return coord;
}
inline const Array2D<float>& coordsOf(const Array2D<float>* coord) {
    return *coord;
}
inline const float* timesOf(const float* at) {
    return at;
}
inline const float* timesOf(const std::vector<float>& at) {
    return at.data();
}
} // namespace reduced_points_detail

// The reduced point set of a front: anything with getAopReduced(), getCoordReduced() and
// getAtReduced() (the base front above all).
template <typename Front>
ReducedPoints reducedPointsOf(const Front& front) {
    return {front.getAopReduced(), reduced_points_detail::coordsOf(front.getCoordReduced()),
            reduced_points_detail::timesOf(front.getAtReduced())};
}
