#include "core/spatialGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool finitePoint(const float* p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

} // namespace

SpatialGrid::SpatialGrid(const Array2D<float>& points, int count, float cellSize)
    : count_(std::max(0, std::min(count, points.rows()))) {
    std::array<double, 3> low{std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::max()};
    std::array<double, 3> high{std::numeric_limits<double>::lowest(),
                               std::numeric_limits<double>::lowest(),
                               std::numeric_limits<double>::lowest()};
    int finiteCount = 0;
    for (int i = 0; i < count_; ++i) {
        const float* p = points[i];
        if (!finitePoint(p)) {
            continue;
        }
        ++finiteCount;
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], static_cast<double>(p[k]));
            high[k] = std::max(high[k], static_cast<double>(p[k]));
        }
    }
    if (finiteCount == 0) {
        low = {0.0, 0.0, 0.0};
        high = {0.0, 0.0, 0.0};
    }

    // Keep the number of cells in proportion to the number of points.
    const double maxCells = std::max(4096.0, 8.0 * static_cast<double>(finiteCount));
    double edge = std::isfinite(cellSize) && cellSize > 0.0f ? static_cast<double>(cellSize) : 1.0;
    while (true) {
        double cells = 1.0;
        for (int k = 0; k < 3; ++k) {
            cells *= std::floor((high[k] - low[k]) / edge) + 1.0;
        }
        if (cells <= maxCells) {
            break;
        }
        edge *= 1.5;
    }
    lattice_ = GridLattice(low, edge);
    for (int k = 0; k < 3; ++k) {
        dims_[k] = truncToInt(std::floor((high[k] - low[k]) / edge)) + 1;
    }

    const std::size_t cellCount = static_cast<std::size_t>(dims_[0]) *
                                  static_cast<std::size_t>(dims_[1]) *
                                  static_cast<std::size_t>(dims_[2]);
    cellStart_.assign(cellCount + 1, 0);
    std::vector<std::int64_t> cellOfPoint(static_cast<std::size_t>(count_), -1);
    for (int i = 0; i < count_; ++i) {
        if (!finitePoint(points[i])) {
            continue;
        }
        const CellIndex c = cellOf(points[i]);
        const std::int64_t cell = linear(c[0], c[1], c[2]);
        cellOfPoint[static_cast<std::size_t>(i)] = cell;
        ++cellStart_[static_cast<std::size_t>(cell + 1)];
    }
    for (std::size_t c = 0; c < cellCount; ++c) {
        cellStart_[c + 1] += cellStart_[c];
    }
    cellPoints_.assign(static_cast<std::size_t>(finiteCount), 0);
    cellCoords_.assign(3 * static_cast<std::size_t>(finiteCount), 0.0f);
    std::vector<std::int64_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (int i = 0; i < count_; ++i) {
        const std::int64_t cell = cellOfPoint[static_cast<std::size_t>(i)];
        if (cell >= 0) {
            const auto k = static_cast<std::size_t>(fill[static_cast<std::size_t>(cell)]++);
            cellPoints_[k] = i;
            std::copy(points[i], points[i] + 3, &cellCoords_[3 * k]);
        }
    }
    xs_.resize(cellPoints_.size());
    ys_.resize(cellPoints_.size());
    zs_.resize(cellPoints_.size());
    for (std::size_t k = 0; k < cellPoints_.size(); ++k) {
        xs_[k] = cellCoords_[3 * k];
        ys_[k] = cellCoords_[3 * k + 1];
        zs_[k] = cellCoords_[3 * k + 2];
    }
}

bool SpatialGrid::finiteQuery(const float* q) const {
    return finitePoint(q);
}

SpatialGrid::CellIndex SpatialGrid::cellOf(const float* p) const {
    CellIndex c{};
    for (int k = 0; k < 3; ++k) {
        const double offset = lattice_.cellNumber(k, p[k]);
        c[static_cast<std::size_t>(k)] = truncToInt(
            std::clamp(offset, 0.0, static_cast<double>(dims_[static_cast<std::size_t>(k)] - 1)));
    }
    return c;
}

void SpatialGrid::withinRadius(const float* q, float radius, bool inclusive,
                               std::vector<int>& out) const {
    out.clear();
    visitWithinRadius(q, radius, inclusive, [&out](int i) {
        out.push_back(i);
        return true;
    });
    std::sort(out.begin(), out.end());
}
