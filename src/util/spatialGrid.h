#pragma once

#include "util/arrays.h"
#include "util/util.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A uniform grid over a point set that answers the engine's two spatial questions exactly as a
// linear scan in index order with getEuclidianDistance would:
//  - all points within a radius (boundary inclusive or strict), in ascending index order;
//  - the nearest point strictly closer than a bound (optionally meeting a condition), ties to
//    the lowest index.
// Points with a non-finite coordinate are never found (every comparison with their distance
// fails in a scan too), and a query point with a non-finite coordinate finds nothing.
//
// Work per query follows the points near the query: only the cells that reach the query ball
// are read, a row of such cells is one contiguous run of points (stored with their coordinates
// in cell order), and the distance is compared through its square, with the exact float
// distance of getEuclidianDistance computed only for points within a hair of the boundary.
//
// The grid borrows the point set, which must outlive it and stay unchanged. Queries are const
// and safe from several threads at once.
class SpatialGrid {
public:
    SpatialGrid() = default;
    // Indexes the rows 0..count-1 of `points`. `cellSize` is the preferred cell edge; make it no
    // smaller than the usual query radius. The grid grows it when the points spread so far that
    // the cells would far outnumber them.
    SpatialGrid(const Array2D<float>& points, int count, float cellSize);

    int size() const { return count_; }
    // The indexed points in the grid's own order (cell by cell), each once; points with a
    // non-finite coordinate are left out. Callers keep data of the points in this order where
    // the queries should read it in runs.
    std::span<const int> order() const { return cellPoints_; }

    // Indices i with distance(q, point i) <= radius (inclusive) or < radius, ascending. Appends
    // to `out` after clearing it.
    void withinRadius(const float* q, float radius, bool inclusive, std::vector<int>& out) const;

    // Calls `visit(i)` for the same indices in no particular order, for callers to which the
    // order does not matter; stops as soon as `visit` returns false. Returns false when stopped.
    template <typename Visit>
    bool visitWithinRadius(const float* q, float radius, bool inclusive, Visit visit) const;

    // Calls `visit(i, p, k)` for a superset of the indices i within the radius whose point p
    // lies ahead of q along `direction` (a float dot product direction . (p - q) that can come
    // out above 0): cells wholly behind q, by more than every rounding of such a product, are
    // skipped. `p` points to a copy of the point's coordinates, equal to them, and k is the
    // point's place in order(). No particular order; stops as soon as `visit` returns false.
    // Returns false when stopped.
    template <typename Visit>
    bool visitWithinRadiusAhead(const float* q, float radius, bool inclusive,
                                const float* direction, Visit visit) const;

    // The point nearest `q` among those strictly closer than `bound` that satisfy
    // `accept(index)`; the lowest index among equal distances; -1 if there is none.
    template <typename Accept>
    int nearest(const float* q, float bound, Accept accept) const;

    int nearest(const float* q, float bound) const {
        return nearest(q, bound, [](int) { return true; });
    }

private:
    using CellIndex = std::array<int, 3>;

    // Squared-distance limits around a float bound: a squared distance below `inside` has a
    // float distance below the bound, one above `outside` a float distance above it; in between
    // only the exact distance decides.
    struct Bounds {
        double inside;
        double outside;
    };
    static Bounds boundsOf(float bound);
    // The squared distance from q to point k of the cell order, formed as getEuclidianDistance
    // forms it before its root.
    double dist2(const float* q, std::size_t k) const {
        const float* p = &cellCoords_[3 * k];
        const double dx = q[0] - p[0];
        const double dy = q[1] - p[1];
        const double dz = q[2] - p[2];
        return (dy * dy + dx * dx) + dz * dz;
    }
    // The gap along `axis` between q and the slab of cells number `cell`, a little short so that
    // rounding never hides a point; 0 inside the slab.
    double gap(int axis, int cell, const float* q) const {
        const auto k = static_cast<std::size_t>(axis);
        const double low = origin_[k] + static_cast<double>(cell) * cellSize_;
        const double high = low + cellSize_;
        const auto x = static_cast<double>(q[k]);
        // The cell bounds are widened by a millionth of a cell and the gap shortened by a
        // millionth of itself, beyond every rounding of the cell assignment and of the float
        // differences.
        const double slack = cellSize_ * 1e-6;
        double g = 0.0;
        if (x < low - slack) {
            g = low - slack - x;
        } else if (x > high + slack) {
            g = x - high - slack;
        }
        return g * (1.0 - 1e-6);
    }

    bool finiteQuery(const float* q) const;
    CellIndex cellOf(const float* p) const;
    std::int64_t linear(int x, int y, int z) const {
        return (static_cast<std::int64_t>(z) * dims_[1] + y) * dims_[0] + x;
    }
    // The cells that can hold a point within `radius` of `q`; false when there are none.
    bool radiusCells(const float* q, float radius, CellIndex& lowCell, CellIndex& highCell) const;
    // The run of cells x0..x1 of row (y, z) as a range of the cell order.
    std::size_t runBegin(int x0, int y, int z) const {
        return static_cast<std::size_t>(cellStart_[static_cast<std::size_t>(linear(x0, y, z))]);
    }
    std::size_t runEnd(int x1, int y, int z) const {
        return static_cast<std::size_t>(cellStart_[static_cast<std::size_t>(linear(x1, y, z) + 1)]);
    }
    // The cells x of row (y, z) whose gap to q can be within sqrt(room), clamped to the grid;
    // false when there are none.
    bool rowRun(const float* q, double room, int lowX, int highX, int& x0, int& x1) const;
    // The largest value of direction . (p - q) over the (slightly widened) box of cell
    // (x, y, z), in double precision.
    double aheadMax(const double* direction, int x, int y, int z, const float* q) const;
    // Radius visit of the cells in range; with `direction` non-null, rows are trimmed to the
    // cells that can lie ahead.
    template <typename Visit>
    bool visitCells(const float* q, float radius, bool inclusive, const double* direction,
                    double behindMargin, Visit visit) const;

    const Array2D<float>* points_ = nullptr;
    int count_ = 0;
    double cellSize_ = 1.0;
    std::array<double, 3> origin_{0.0, 0.0, 0.0};
    std::array<int, 3> dims_{0, 0, 0};
    // Compressed cell lists: the points of cell c are cellPoints_[cellStart_[c] ..
    // cellStart_[c+1]), in ascending index order; cellCoords_ holds their coordinates in the
    // same order, three floats each.
    std::vector<std::int64_t> cellStart_;
    std::vector<int> cellPoints_;
    std::vector<float> cellCoords_;
};

template <typename Accept>
int SpatialGrid::nearest(const float* q, float bound, Accept accept) const {
    if (count_ == 0 || !finiteQuery(q)) {
        return -1;
    }
    float best = bound;
    int bestIndex = -1;
    Bounds limit = boundsOf(best);
    const auto considerRun = [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const double d2 = dist2(q, k);
            if (d2 > limit.outside) {
                continue;
            }
            const auto d = static_cast<float>(std::sqrt(d2));
            const int i = cellPoints_[k];
            if ((d < best || (d == best && bestIndex != -1 && i < bestIndex)) && accept(i)) {
                best = d;
                bestIndex = i;
                limit = boundsOf(best);
            }
        }
    };
    const CellIndex centre = cellOf(q);
    const int maxRing = std::max({dims_[0], dims_[1], dims_[2]});
    for (int ring = 0; ring <= maxRing; ++ring) {
        // Every point of this ring or beyond lies at least (ring - 1) cells from q: stop when the
        // best distance found is below that, so no later point can tie or beat it.
        const double reach = static_cast<double>(ring - 1) * cellSize_ * (1.0 - 1e-6);
        if (ring >= 2 && (static_cast<double>(best) < reach)) {
            break;
        }
        const int x0 = centre[0] - ring, x1 = centre[0] + ring;
        const int y0 = centre[1] - ring, y1 = centre[1] + ring;
        const int z0 = centre[2] - ring, z1 = centre[2] + ring;
        for (int z = std::max(z0, 0); z <= std::min(z1, dims_[2] - 1); ++z) {
            const double gz = gap(2, z, q);
            const bool zEdge = z == z0 || z == z1;
            for (int y = std::max(y0, 0); y <= std::min(y1, dims_[1] - 1); ++y) {
                const double gy = gap(1, y, q);
                const double room = limit.outside - (gz * gz + gy * gy);
                if (room < 0.0) {
                    continue;
                }
                const bool yEdge = zEdge || y == y0 || y == y1;
                if (yEdge) {
                    int a = 0;
                    int b = 0;
                    if (rowRun(q, room, std::max(x0, 0), std::min(x1, dims_[0] - 1), a, b)) {
                        considerRun(runBegin(a, y, z), runEnd(b, y, z));
                    }
                } else {
                    if (x0 >= 0) {
                        const double gx = gap(0, x0, q);
                        if (gx * gx <= room) {
                            considerRun(runBegin(x0, y, z), runEnd(x0, y, z));
                        }
                    }
                    if (x1 < dims_[0] && x1 != x0) {
                        const double gx = gap(0, x1, q);
                        if (gx * gx <= limit.outside - (gz * gz + gy * gy)) {
                            considerRun(runBegin(x1, y, z), runEnd(x1, y, z));
                        }
                    }
                }
            }
        }
    }
    return bestIndex;
}

template <typename Visit>
bool SpatialGrid::visitWithinRadius(const float* q, float radius, bool inclusive,
                                    Visit visit) const {
    return visitCells(q, radius, inclusive, nullptr, 0.0,
                      [&](int i, const float*, std::size_t) { return visit(i); });
}

template <typename Visit>
bool SpatialGrid::visitWithinRadiusAhead(const float* q, float radius, bool inclusive,
                                         const float* direction, Visit visit) const {
    const double d[3] = {direction[0], direction[1], direction[2]};
    const double size = std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]);
    if (!std::isfinite(size)) {
        return visitCells(q, radius, inclusive, nullptr, 0.0, visit);
    }
    // A float product of three terms errs by less than a millionth of the sum of the magnitudes
    // of its terms, each at most the size of the direction times the radius.
    const double margin = 1e-5 * size * (static_cast<double>(radius) + 1.0);
    return visitCells(q, radius, inclusive, d, margin, visit);
}

template <typename Visit>
bool SpatialGrid::visitCells(const float* q, float radius, bool inclusive, const double* direction,
                             double behindMargin, Visit visit) const {
    CellIndex lowCell{};
    CellIndex highCell{};
    if (!radiusCells(q, radius, lowCell, highCell)) {
        return true;
    }
    const Bounds limit = boundsOf(radius);
    for (int z = lowCell[2]; z <= highCell[2]; ++z) {
        const double gz = gap(2, z, q);
        if (gz * gz > limit.outside) {
            continue;
        }
        for (int y = lowCell[1]; y <= highCell[1]; ++y) {
            const double gy = gap(1, y, q);
            const double room = limit.outside - (gz * gz + gy * gy);
            int x0 = 0;
            int x1 = 0;
            if (room < 0.0 || !rowRun(q, room, lowCell[0], highCell[0], x0, x1)) {
                continue;
            }
            if (direction != nullptr) {
                // The largest product is linear in x: the cells ahead are a prefix or a suffix.
                while (x0 <= x1 && aheadMax(direction, x0, y, z, q) < -behindMargin) {
                    ++x0;
                }
                while (x1 >= x0 && aheadMax(direction, x1, y, z, q) < -behindMargin) {
                    --x1;
                }
                if (x0 > x1) {
                    continue;
                }
            }
            const std::size_t end = runEnd(x1, y, z);
            for (std::size_t k = runBegin(x0, y, z); k < end; ++k) {
                const double d2 = dist2(q, k);
                bool within = d2 < limit.inside;
                if (!within && !(d2 > limit.outside)) {
                    const auto d = static_cast<float>(std::sqrt(d2));
                    within = inclusive ? d <= radius : d < radius;
                }
                if (within && !visit(cellPoints_[k], &cellCoords_[3 * k], k)) {
                    return false;
                }
            }
        }
    }
    return true;
}
