#pragma once

#include "core/numeric.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

// The cubic cells of the engine's spatial indexes and the arithmetic that keeps their searches
// exact: cell c along axis k covers [origin[k] + c * edge, origin[k] + (c + 1) * edge).
//
// A point's cell comes from a rounded division, so a point can sit a hair outside the cell it is
// filed under. The gap and row tests widen the cells and shorten the gaps by a margin far beyond
// that rounding (a millionth of a cell, a millionth of the gap), so a search that keeps the cells
// these tests keep never misses a point; the cell range of a ball follows the same rounding as
// the cell numbers (see ballCells). Both SpatialGrid (built once) and DynamicGrid (points come
// and go) search their cells through this class.
class GridLattice {
public:
    using Cell = std::array<int, 3>;

    GridLattice() = default;
    GridLattice(const std::array<double, 3>& origin, double edge)
        : origin_(origin), edge_(edge), inverse_(1.0 / edge) {}

    double edge() const { return edge_; }
    double inverse() const { return inverse_; }
    double origin(int axis) const { return origin_[static_cast<std::size_t>(axis)]; }

    // The number of the cell along `axis` that holds coordinate x, not limited to any range (it
    // can be huge, and is not finite for a coordinate that is not).
    double cellNumber(int axis, float x) const {
        return std::floor((static_cast<double>(x) - origin(axis)) / edge_);
    }

    // Squared-distance limits around a float bound: a squared distance below `inside` has a
    // float distance below the bound, one above `outside` a float distance above it; in between
    // only the exact distance decides.
    struct Bounds {
        double inside;
        double outside;
    };
    static Bounds boundsOf(float bound);

    // The radius to search for the candidates of an exact distance test at `radius`: wide enough
    // that every point passing a test formed from float differences and double squares (however
    // summed, with or without a root rounded to float, the boundary included) lies within it in
    // exact arithmetic. A radius that is not a number >= 0 stays as it is (no point passes such a
    // test); one so large that the widening leaves the float range becomes infinite.
    static float candidateRadius(float radius);

    // The gap along `axis` between q and the slab of cells number `cell`, a little short so that
    // rounding never hides a point; 0 inside the slab.
    double gap(int axis, int cell, const float* q) const {
        const double low = origin(axis) + static_cast<double>(cell) * edge_;
        const double high = low + edge_;
        const auto x = static_cast<double>(q[axis]);
        // The cell bounds are widened by a millionth of a cell and the gap shortened by a
        // millionth of itself, beyond every rounding of the cell assignment and of the float
        // differences.
        const double slack = edge_ * 1e-6;
        double g = 0.0;
        if (x < low - slack) {
            g = low - slack - x;
        } else if (x > high + slack) {
            g = x - high - slack;
        }
        return g * (1.0 - 1e-6);
    }

    // The largest distance along `axis` from q to a point of the slab of cells number `cell`,
    // a little long: the slab widened by a millionth of a cell on each side, as in gap.
    double farthest(int axis, int cell, const float* q) const {
        const double slack = edge_ * 1e-6;
        const double low = origin(axis) + static_cast<double>(cell) * edge_ - slack;
        const double high = low + edge_ + 2.0 * slack;
        const auto x = static_cast<double>(q[axis]);
        return std::max(x - low, high - x) * (1.0 + 1e-6);
    }

    // The cells low..high on every axis, within first..last, that can hold a point within
    // `radius` of `q`, widened by `padding` cells on every side. False when there are none, when
    // q has a coordinate that is not finite, or when the radius is not a number >= 0.
    //
    // The range needs no padding for points filed under cellNumber: the ends come from q - r and
    // q + r through the same correctly rounded subtraction of the origin, division and floor,
    // which never reverse an order, so a coordinate within r of q never gets a cell number
    // outside the range.
    bool ballCells(const float* q, float radius, const Cell& first, const Cell& last, int padding,
                   Cell& low, Cell& high) const;

    // The cells x within lowX..highX of a row whose gap along the first axis to q can be within
    // sqrt(room), a little wide; false when there are none.
    bool rowRun(const float* q, double room, int lowX, int highX, int& x0, int& x1) const {
        // A cell's shortened gap is at most sqrt(room) only if the cell reaches within
        // sqrt(room) / (1 - 1e-6) plus the slack of its bounds.
        const double reach = std::sqrt(room) * (1.0 + 2e-6) + 2e-6 * edge_;
        const double x = static_cast<double>(q[0]) - origin_[0];
        const double low = std::floor((x - reach) * inverse_ - 1e-6);
        const double high = std::floor((x + reach) * inverse_ + 1e-6);
        if (high < static_cast<double>(lowX) || low > static_cast<double>(highX)) {
            return false;
        }
        x0 = truncToInt(std::max(low, static_cast<double>(lowX)));
        x1 = truncToInt(std::min(high, static_cast<double>(highX)));
        return true;
    }

private:
    std::array<double, 3> origin_{0.0, 0.0, 0.0};
    double edge_ = 1.0;
    double inverse_ = 1.0;
};
