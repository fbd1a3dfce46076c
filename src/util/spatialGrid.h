#pragma once

#include "util/arrays.h"
#include "util/util.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

// A uniform grid over a point set that answers the engine's two spatial questions exactly as a
// linear scan in index order with getEuclidianDistance would:
//  - all points within a radius (boundary inclusive or strict), in ascending index order;
//  - the nearest point strictly closer than a bound (optionally meeting a condition), ties to
//    the lowest index.
// Points with a non-finite coordinate are never found (every comparison with their distance
// fails in a scan too), and a query point with a non-finite coordinate finds nothing.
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

    // Indices i with distance(q, point i) <= radius (inclusive) or < radius, ascending. Appends
    // to `out` after clearing it.
    void withinRadius(const float* q, float radius, bool inclusive, std::vector<int>& out) const;

    // Calls `visit(i)` for the same indices in no particular order, for callers to which the
    // order does not matter; stops as soon as `visit` returns false. Returns false when stopped.
    template <typename Visit>
    bool visitWithinRadius(const float* q, float radius, bool inclusive, Visit visit) const;

    // The point nearest `q` among those strictly closer than `bound` that satisfy
    // `accept(index)`; the lowest index among equal distances; -1 if there is none.
    template <typename Accept>
    int nearest(const float* q, float bound, Accept accept) const;

    int nearest(const float* q, float bound) const {
        return nearest(q, bound, [](int) { return true; });
    }

private:
    using CellIndex = std::array<int, 3>;

    bool finiteQuery(const float* q) const;
    CellIndex cellOf(const float* p) const;
    std::int64_t linear(int x, int y, int z) const {
        return (static_cast<std::int64_t>(z) * dims_[1] + y) * dims_[0] + x;
    }
    template <typename Visit>
    void visitCell(int x, int y, int z, Visit visit) const;
    // The cells that can hold a point within `radius` of `q`; false when there are none.
    bool radiusCells(const float* q, float radius, CellIndex& lowCell, CellIndex& highCell) const;

    const Array2D<float>* points_ = nullptr;
    int count_ = 0;
    double cellSize_ = 1.0;
    std::array<double, 3> origin_{0.0, 0.0, 0.0};
    std::array<int, 3> dims_{0, 0, 0};
    // Compressed cell lists: the points of cell c are cellPoints_[cellStart_[c] ..
    // cellStart_[c+1]), in ascending index order.
    std::vector<std::int64_t> cellStart_;
    std::vector<int> cellPoints_;
};

template <typename Visit>
void SpatialGrid::visitCell(int x, int y, int z, Visit visit) const {
    const std::int64_t c = linear(x, y, z);
    for (std::int64_t k = cellStart_[static_cast<std::size_t>(c)];
         k < cellStart_[static_cast<std::size_t>(c + 1)]; ++k) {
        visit(cellPoints_[static_cast<std::size_t>(k)]);
    }
}

template <typename Accept>
int SpatialGrid::nearest(const float* q, float bound, Accept accept) const {
    if (count_ == 0 || !finiteQuery(q)) {
        return -1;
    }
    float best = bound;
    int bestIndex = -1;
    const auto consider = [&](int i) {
        const float d = getEuclidianDistance(q, (*points_)[i]);
        if ((d < best || (d == best && bestIndex != -1 && i < bestIndex)) && accept(i)) {
            best = d;
            bestIndex = i;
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
            const bool zEdge = z == z0 || z == z1;
            for (int y = std::max(y0, 0); y <= std::min(y1, dims_[1] - 1); ++y) {
                const bool yEdge = zEdge || y == y0 || y == y1;
                if (yEdge) {
                    for (int x = std::max(x0, 0); x <= std::min(x1, dims_[0] - 1); ++x) {
                        visitCell(x, y, z, consider);
                    }
                } else {
                    if (x0 >= 0) {
                        visitCell(x0, y, z, consider);
                    }
                    if (x1 < dims_[0] && x1 != x0) {
                        visitCell(x1, y, z, consider);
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
    CellIndex lowCell{};
    CellIndex highCell{};
    if (!radiusCells(q, radius, lowCell, highCell)) {
        return true;
    }
    for (int z = lowCell[2]; z <= highCell[2]; ++z) {
        for (int y = lowCell[1]; y <= highCell[1]; ++y) {
            for (int x = lowCell[0]; x <= highCell[0]; ++x) {
                const std::int64_t c = linear(x, y, z);
                for (std::int64_t k = cellStart_[static_cast<std::size_t>(c)];
                     k < cellStart_[static_cast<std::size_t>(c + 1)]; ++k) {
                    const int i = cellPoints_[static_cast<std::size_t>(k)];
                    const float d = getEuclidianDistance(q, (*points_)[i]);
                    if ((inclusive ? d <= radius : d < radius) && !visit(i)) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}
