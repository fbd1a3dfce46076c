#pragma once

#include "core/arrays.h"
#include "core/geometry.h"
#include "core/gridLattice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

// A uniform grid over a point set that answers the engine's two spatial questions exactly as a
// linear scan in index order with euclideanDistance would:
//  - all points within a radius (boundary inclusive or strict), in ascending index order;
//  - the nearest point strictly closer than a bound (optionally meeting a condition), ties to
//    the lowest index.
// Points with a non-finite coordinate are never found (every comparison with their distance
// fails in a scan too), and a query point with a non-finite coordinate finds nothing.
//
// Work per query follows the points near the query: only the cells that reach the query ball
// are read, a row of such cells is one contiguous run of points (stored with their coordinates
// in cell order), and the distance is compared through its square, with the exact float
// distance of euclideanDistance computed only for points within a hair of the boundary.
//
// The grid keeps its own copy of the coordinates it indexes. Queries are const and safe from
// several threads at once.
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

    // Calls `visit(i, p)` for every indexed point i that can pass a distance test of `radius`
    // with q, for callers that apply an exact test of their own: a superset of the points
    // within GridLattice::candidateRadius(radius) of q in exact arithmetic, read from the cells
    // that reach that ball. `p` points to a copy of the point's coordinates, equal to them. No
    // particular order, each point at most once; stops as soon as `visit` returns false. Returns
    // false when stopped. A radius that is not a number >= 0 visits nothing, an infinite one
    // every indexed point; points with a non-finite coordinate, never indexed, pass no test at a
    // finite radius.
    template <typename Visit>
    bool visitCandidates(const float* q, float radius, Visit visit) const;

    // The point nearest `q` among those strictly closer than `bound` that satisfy
    // `accept(index)`; the lowest index among equal distances; -1 if there is none.
    template <typename Accept>
    int nearest(const float* q, float bound, Accept accept) const;

    int nearest(const float* q, float bound) const {
        return nearest(q, bound, [](int) { return true; });
    }

    // --- Runs, for callers that test many points side by side --------------------------------

    // Squared-distance limits around a float bound: a squared distance below `inside` has a
    // float distance below the bound, one above `outside` a float distance above it; in between
    // only the exact distance decides.
    using Bounds = GridLattice::Bounds;
    static Bounds boundsOf(float bound) { return GridLattice::boundsOf(bound); }
    // Calls `visitCell(cell, begin, end)` for every cell that holds points and can hold a point
    // that visitWithinRadiusAhead would visit, row by row: the cell's number (below cellCount())
    // and its places begin..end in order(). A null `direction` gives every cell that can reach
    // the ball. The caller tests the points itself. Stops as soon as `visitCell` returns false;
    // returns false when stopped.
    template <typename VisitCell>
    bool visitCellsAhead(const float* q, float radius, const float* direction,
                         VisitCell visitCell) const;
    // The number of cells, and the places in order() of the points of cell `cell`.
    std::size_t cellCount() const { return cellStart_.empty() ? 0 : cellStart_.size() - 1; }
    // The cells along x, y and z (cell (x, y, z) is number (z * dims[1] + y) * dims[0] + x), and
    // the edge of a cell.
    const std::array<int, 3>& cellDims() const { return dims_; }
    double cellEdge() const { return lattice_.edge(); }
    std::size_t cellBegin(std::size_t cell) const {
        return static_cast<std::size_t>(cellStart_[cell]);
    }
    std::size_t cellEnd(std::size_t cell) const {
        return static_cast<std::size_t>(cellStart_[cell + 1]);
    }
    // The coordinates of place k of order(), one array per axis.
    const float* xs() const { return xs_.data(); }
    const float* ys() const { return ys_.data(); }
    const float* zs() const { return zs_.data(); }
    const float* placeCoord(std::size_t k) const { return &cellCoords_[3 * k]; }
    // The squared distance from q to place k, formed as euclideanDistance forms it before its
    // root.
    double dist2(const float* q, std::size_t k) const {
        const float* p = &cellCoords_[3 * k];
        const double dx = q[0] - p[0];
        const double dy = q[1] - p[1];
        const double dz = q[2] - p[2];
        return (dy * dy + dx * dx) + dz * dz;
    }
    // The exact radius test of place k: euclideanDistance(q, p) below `radius` (or at most
    // `radius` when `inclusive`), through the limits of boundsOf(radius).
    bool placeWithin(const float* q, std::size_t k, float radius, bool inclusive,
                     const Bounds& limit) const {
        const double d2 = dist2(q, k);
        if (d2 < limit.inside) {
            return true;
        }
        if (d2 > limit.outside) {
            return false;
        }
        const auto d = static_cast<float>(std::sqrt(d2));
        return inclusive ? d <= radius : d < radius;
    }

private:
    using CellIndex = std::array<int, 3>;

    bool finiteQuery(const float* q) const;
    CellIndex cellOf(const float* p) const;
    std::int64_t linear(int x, int y, int z) const {
        return (static_cast<std::int64_t>(z) * dims_[1] + y) * dims_[0] + x;
    }
    // The cells that can hold a point within `radius` of `q`, one more on every side: a point
    // whose rounded distance passes the radius can lie a rounding beyond it in exact arithmetic.
    // False when there are none.
    bool radiusCells(const float* q, float radius, CellIndex& lowCell, CellIndex& highCell) const {
        return count_ > 0 &&
               lattice_.ballCells(q, radius, {0, 0, 0}, {dims_[0] - 1, dims_[1] - 1, dims_[2] - 1},
                                  1, lowCell, highCell);
    }
    // The run of cells x0..x1 of row (y, z) as a range of the cell order.
    std::size_t runBegin(int x0, int y, int z) const {
        return static_cast<std::size_t>(cellStart_[static_cast<std::size_t>(linear(x0, y, z))]);
    }
    std::size_t runEnd(int x1, int y, int z) const {
        return static_cast<std::size_t>(cellStart_[static_cast<std::size_t>(linear(x1, y, z) + 1)]);
    }
    // The largest value of direction . (p - q) over the (slightly widened) extent of cell
    // `cell` along `axis`, in double precision.
    double aheadMax(const double* direction, int axis, int cell, const float* q) const {
        const auto k = static_cast<std::size_t>(axis);
        const double edge = lattice_.edge();
        const double slack = edge * 1e-6;
        const double low = lattice_.origin(axis) + static_cast<double>(cell) * edge - slack;
        const double high = low + edge + 2.0 * slack;
        const auto c = static_cast<double>(q[k]);
        return direction[k] >= 0.0 ? direction[k] * (high - c) : direction[k] * (low - c);
    }
    // Narrows x0..x1 of row (y, z) to the cells whose largest product direction . (p - q) can
    // reach -margin (a cell more on the open side); false when none can.
    bool aheadRun(const double* direction, double margin, int y, int z, const float* q, int& x0,
                  int& x1) const {
        const double rest = aheadMax(direction, 1, y, q) + aheadMax(direction, 2, z, q);
        const double d = direction[0];
        if (d == 0.0) {
            return rest >= -margin;
        }
        // The x part is linear in the cell number: d * (origin + c * cell + edge - q) with the
        // edge the far side (d > 0) or the near side (d < 0) of the cell.
        const double slack = lattice_.edge() * 1e-6;
        const double edge = d > 0.0 ? -slack : lattice_.edge() + slack;
        const double bound =
            ((-margin - rest) / d - (lattice_.origin(0) + edge - static_cast<double>(q[0]))) *
            lattice_.inverse();
        if (!std::isfinite(bound)) {
            return bound == (d > 0.0 ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity());
        }
        if (d > 0.0) {
            x0 = std::max(x0, truncToInt(std::clamp(std::floor(bound) - 1.0, -1.0,
                                                    static_cast<double>(dims_[0]))));
        } else {
            x1 = std::min(x1, truncToInt(std::clamp(std::floor(bound) + 1.0, -1.0,
                                                    static_cast<double>(dims_[0]))));
        }
        return x0 <= x1;
    }
    // The rows of cells in range, `visitRow(x0, x1, y, z)` returning false to stop; with
    // `direction` non-null, rows are trimmed to the cells that can lie ahead.
    template <typename VisitRow>
    bool forEachRow(const float* q, float radius, const double* direction, double behindMargin,
                    VisitRow visitRow) const;
    // The same rows as runs of places, `visitRun(begin, end)`.
    template <typename VisitRun>
    bool forEachRun(const float* q, float radius, const double* direction, double behindMargin,
                    VisitRun visitRun) const {
        return forEachRow(q, radius, direction, behindMargin, [&](int x0, int x1, int y, int z) {
            return visitRun(runBegin(x0, y, z), runEnd(x1, y, z));
        });
    }
    // Radius visit of the cells in range; with `direction` non-null, rows are trimmed to the
    // cells that can lie ahead.
    template <typename Visit>
    bool visitCells(const float* q, float radius, bool inclusive, const double* direction,
                    double behindMargin, Visit visit) const;

    template <typename Accept>
    struct NearestSearch;

    int count_ = 0;
    GridLattice lattice_;
    std::array<int, 3> dims_{0, 0, 0};
    // Compressed cell lists: the points of cell c are cellPoints_[cellStart_[c] ..
    // cellStart_[c+1]), in ascending index order; cellCoords_ holds their coordinates in the
    // same order, three floats each, and xs_, ys_, zs_ the same one axis each.
    std::vector<std::int64_t> cellStart_;
    std::vector<int> cellPoints_;
    std::vector<float> cellCoords_;
    std::vector<float> xs_;
    std::vector<float> ys_;
    std::vector<float> zs_;
};

// The search of nearest(): the best point found so far and the passes over the cells, nearest
// cells first. A point replaces the best when it is strictly nearer, or as near with a lower
// index, and accepted; the squared-distance limits follow the best distance.
template <typename Accept>
struct SpatialGrid::NearestSearch {
    const SpatialGrid& grid;
    const float* q;
    Accept& accept;
    float best;
    int bestIndex = -1;
    Bounds limit;
    CellIndex centre;

    NearestSearch(const SpatialGrid& g, const float* query, float bound, Accept& acceptIndex)
        : grid(g), q(query), accept(acceptIndex), best(bound), limit(boundsOf(bound)),
          centre(g.cellOf(query)) {}

    void considerRun(std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const double d2 = grid.dist2(q, k);
            if (d2 > limit.outside) {
                continue;
            }
            const auto d = static_cast<float>(std::sqrt(d2));
            const int i = grid.cellPoints_[k];
            if ((d < best || (d == best && bestIndex != -1 && i < bestIndex)) && accept(i)) {
                best = d;
                bestIndex = i;
                limit = boundsOf(best);
            }
        }
    }

    void considerCells(int x0, int x1, int y, int z) {
        considerRun(grid.runBegin(x0, y, z), grid.runEnd(x1, y, z));
    }

    // The cell of q first, then the 26 around it: their gaps come from three slabs per axis,
    // and the cells of a row that reach the best distance are one contiguous run.
    void innerCells() {
        considerCells(centre[0], centre[0], centre[1], centre[2]);
        double gap2[3][3];
        bool inside[3][3];
        for (int k = 0; k < 3; ++k) {
            for (int d = -1; d <= 1; ++d) {
                const int c = centre[static_cast<std::size_t>(k)] + d;
                const double g = grid.lattice_.gap(k, c, q);
                gap2[k][d + 1] = g * g;
                inside[k][d + 1] = c >= 0 && c < grid.dims_[static_cast<std::size_t>(k)];
            }
        }
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dy = -1; dy <= 1; ++dy) {
                if (!inside[2][dz + 1] || !inside[1][dy + 1]) {
                    continue;
                }
                const double room = limit.outside - (gap2[2][dz + 1] + gap2[1][dy + 1]);
                if (!(room >= 0.0)) {
                    continue;
                }
                const int y = centre[1] + dy;
                const int z = centre[2] + dz;
                const bool low = inside[0][0] && gap2[0][0] <= room;
                if (dy == 0 && dz == 0) {
                    // The centre cell is done; its row's two neighbours, each on its own.
                    if (low) {
                        considerCells(centre[0] - 1, centre[0] - 1, y, z);
                    }
                    if (inside[0][2] && gap2[0][2] <= limit.outside) {
                        considerCells(centre[0] + 1, centre[0] + 1, y, z);
                    }
                    continue;
                }
                const bool high = inside[0][2] && gap2[0][2] <= room;
                considerCells(centre[0] - (low ? 1 : 0), centre[0] + (high ? 1 : 0), y, z);
            }
        }
    }

    // Ring `ring` around the centre cell: the cells at that Chebyshev distance whose gaps leave
    // room for a nearer point; the rows on the ring's faces in one trimmed run, the other rows
    // at their two ends.
    void ringCells(int ring) {
        const auto& dims = grid.dims_;
        const int x0 = centre[0] - ring, x1 = centre[0] + ring;
        const int y0 = centre[1] - ring, y1 = centre[1] + ring;
        const int z0 = centre[2] - ring, z1 = centre[2] + ring;
        for (int z = std::max(z0, 0); z <= std::min(z1, dims[2] - 1); ++z) {
            const double gz = grid.lattice_.gap(2, z, q);
            const bool zEdge = z == z0 || z == z1;
            for (int y = std::max(y0, 0); y <= std::min(y1, dims[1] - 1); ++y) {
                const double gy = grid.lattice_.gap(1, y, q);
                const double room = limit.outside - (gz * gz + gy * gy);
                if (room < 0.0) {
                    continue;
                }
                if (zEdge || y == y0 || y == y1) {
                    const int lowX = std::max(x0, 0);
                    const int highX = std::min(x1, dims[0] - 1);
                    if (grid.runBegin(lowX, y, z) == grid.runEnd(highX, y, z)) {
                        continue;
                    }
                    int a = 0;
                    int b = 0;
                    if (grid.lattice_.rowRun(q, room, lowX, highX, a, b)) {
                        considerCells(a, b, y, z);
                    }
                    continue;
                }
                if (x0 >= 0) {
                    const double gx = grid.lattice_.gap(0, x0, q);
                    if (gx * gx <= room) {
                        considerCells(x0, x0, y, z);
                    }
                }
                if (x1 < dims[0] && x1 != x0) {
                    const double gx = grid.lattice_.gap(0, x1, q);
                    if (gx * gx <= limit.outside - (gz * gz + gy * gy)) {
                        considerCells(x1, x1, y, z);
                    }
                }
            }
        }
    }

    // Rings 2, 3, ... until no point of a farther ring can tie or beat the best: every point
    // of ring r or beyond lies at least (r - 1) cells from q.
    void outerRings() {
        const int maxRing = std::max({grid.dims_[0], grid.dims_[1], grid.dims_[2]});
        for (int ring = 2; ring <= maxRing; ++ring) {
            const double reach =
                static_cast<double>(ring - 1) * grid.lattice_.edge() * (1.0 - 1e-6);
            if (static_cast<double>(best) < reach) {
                break;
            }
            ringCells(ring);
        }
    }
};

template <typename Accept>
int SpatialGrid::nearest(const float* q, float bound, Accept accept) const {
    if (count_ == 0 || !finiteQuery(q)) {
        return -1;
    }
    NearestSearch<Accept> search(*this, q, bound, accept);
    search.innerCells();
    search.outerRings();
    return search.bestIndex;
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
bool SpatialGrid::visitCandidates(const float* q, float radius, Visit visit) const {
    return forEachRun(q, GridLattice::candidateRadius(radius), nullptr, 0.0,
                      [&](std::size_t begin, std::size_t end) {
                          for (std::size_t k = begin; k < end; ++k) {
                              if (!visit(cellPoints_[k], &cellCoords_[3 * k])) {
                                  return false;
                              }
                          }
                          return true;
                      });
}

template <typename VisitRow>
bool SpatialGrid::forEachRow(const float* q, float radius, const double* direction,
                             double behindMargin, VisitRow visitRow) const {
    CellIndex lowCell{};
    CellIndex highCell{};
    if (!radiusCells(q, radius, lowCell, highCell)) {
        return true;
    }
    const Bounds limit = boundsOf(radius);
    for (int z = lowCell[2]; z <= highCell[2]; ++z) {
        const double gz = lattice_.gap(2, z, q);
        if (gz * gz > limit.outside) {
            continue;
        }
        for (int y = lowCell[1]; y <= highCell[1]; ++y) {
            // Most rows of a surface's grid hold no point in the range at all.
            if (runBegin(lowCell[0], y, z) == runEnd(highCell[0], y, z)) {
                continue;
            }
            const double gy = lattice_.gap(1, y, q);
            const double room = limit.outside - (gz * gz + gy * gy);
            int x0 = 0;
            int x1 = 0;
            if (room < 0.0 || !lattice_.rowRun(q, room, lowCell[0], highCell[0], x0, x1)) {
                continue;
            }
            if (direction != nullptr && !aheadRun(direction, behindMargin, y, z, q, x0, x1)) {
                continue;
            }
            if (!visitRow(x0, x1, y, z)) {
                return false;
            }
        }
    }
    return true;
}

template <typename Visit>
bool SpatialGrid::visitCells(const float* q, float radius, bool inclusive, const double* direction,
                             double behindMargin, Visit visit) const {
    const Bounds limit = boundsOf(radius);
    // A cell whose whole (slightly widened) box lies within the radius, with a millionth to
    // spare beyond the roundings of the float differences, holds only points that pass.
    const double wholeCell = limit.inside / (1.0 + 1e-6);
    return forEachRow(q, radius, direction, behindMargin, [&](int x0, int x1, int y, int z) {
        const double fy = lattice_.farthest(1, y, q);
        const double fz = lattice_.farthest(2, z, q);
        const double across = fy * fy + fz * fz;
        for (int x = x0; x <= x1; ++x) {
            const std::size_t begin = runBegin(x, y, z);
            const std::size_t end = runEnd(x, y, z);
            if (begin == end) {
                continue;
            }
            const double fx = lattice_.farthest(0, x, q);
            const bool whole = fx * fx + across < wholeCell;
            for (std::size_t k = begin; k < end; ++k) {
                if ((whole || placeWithin(q, k, radius, inclusive, limit)) &&
                    !visit(cellPoints_[k], &cellCoords_[3 * k], k)) {
                    return false;
                }
            }
        }
        return true;
    });
}

template <typename VisitCell>
bool SpatialGrid::visitCellsAhead(const float* q, float radius, const float* direction,
                                  VisitCell visitCell) const {
    const auto visitRow = [&](int x0, int x1, int y, int z) {
        for (int x = x0; x <= x1; ++x) {
            const auto cell = static_cast<std::size_t>(linear(x, y, z));
            const std::size_t begin = cellBegin(cell);
            const std::size_t end = cellEnd(cell);
            if (begin != end && !visitCell(cell, begin, end)) {
                return false;
            }
        }
        return true;
    };
    if (direction == nullptr) {
        return forEachRow(q, radius, nullptr, 0.0, visitRow);
    }
    const double d[3] = {direction[0], direction[1], direction[2]};
    const double size = std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]);
    const bool finite = std::isfinite(size);
    const double margin = finite ? 1e-5 * size * (static_cast<double>(radius) + 1.0) : 0.0;
    return forEachRow(q, radius, finite ? d : nullptr, margin, visitRow);
}
