#include "core/gridLattice.h"

#include <limits>

GridLattice::Bounds GridLattice::boundsOf(float bound) {
    // A double root more than a millionth below (above) a normal float bound rounds to a float
    // below (above) it; near the boundary, and for tiny bounds, the exact distance decides.
    const auto b = static_cast<double>(bound);
    if (!(b >= 1e-30)) {
        if (!(b >= 0.0)) {
            return {-1.0, -1.0};
        }
        // A tiny bound, 0 included: only the exact distance decides, and a root can round to at
        // most the bound only from within a subnormal step of it.
        const double high = (b + 1e-44) * (1.0 + 1e-6);
        return {-1.0, high * high};
    }
    const double low = b * (1.0 - 1e-6);
    const double high = b * (1.0 + 1e-6);
    return {low * low, high * high};
}

float GridLattice::candidateRadius(float radius) {
    // A float difference errs by at most 2^-24 of itself and the double squares and sums by far
    // less, so a computed distance is never more than 2e-7 of itself below the exact one; a root
    // rounded to float can moreover fall by half a subnormal step. Four millionths and a
    // subnormal step more cover both, and the cell range, which pads only one cell on each side,
    // then also covers radii of millions of cells.
    if (!(radius >= 0.0f)) {
        return radius;
    }
    const double wide = (static_cast<double>(radius) + 1e-44) * (1.0 + 4e-6);
    if (wide > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(wide);
}

bool GridLattice::ballCells(const float* q, float radius, const Cell& first, const Cell& last,
                            int padding, Cell& low, Cell& high) const {
    if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2]) || !(radius >= 0.0f)) {
        return false;
    }
    for (std::size_t k = 0; k < 3; ++k) {
        const auto r = static_cast<double>(radius);
        const double lowOffset = std::floor((static_cast<double>(q[k]) - r - origin_[k]) / edge_);
        const double highOffset = std::floor((static_cast<double>(q[k]) + r - origin_[k]) / edge_);
        const auto firstCell = static_cast<double>(first[k]);
        const auto lastCell = static_cast<double>(last[k]);
        const auto pad = static_cast<double>(padding);
        if (highOffset + pad < firstCell || lowOffset - pad > lastCell) {
            return false;
        }
        low[k] = truncToInt(std::clamp(lowOffset - pad, firstCell, lastCell));
        high[k] = truncToInt(std::clamp(highOffset + pad, firstCell, lastCell));
    }
    return true;
}
