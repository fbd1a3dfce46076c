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
    : points_(&points), count_(std::max(0, std::min(count, points.rows()))) {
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
    origin_ = low;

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
    cellSize_ = edge;
    inverseCell_ = 1.0 / edge;
    for (int k = 0; k < 3; ++k) {
        dims_[k] = static_cast<int>(std::floor((high[k] - low[k]) / edge)) + 1;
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

SpatialGrid::Bounds SpatialGrid::boundsOf(float bound) {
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

bool SpatialGrid::finiteQuery(const float* q) const {
    return finitePoint(q);
}

SpatialGrid::CellIndex SpatialGrid::cellOf(const float* p) const {
    CellIndex c{};
    for (int k = 0; k < 3; ++k) {
        const double offset = std::floor((static_cast<double>(p[k]) - origin_[k]) / cellSize_);
        c[k] = static_cast<int>(std::clamp(offset, 0.0, static_cast<double>(dims_[k] - 1)));
    }
    return c;
}

bool SpatialGrid::radiusCells(const float* q, float radius, CellIndex& lowCell,
                              CellIndex& highCell) const {
    if (count_ == 0 || !finiteQuery(q) || !(radius >= 0.0f)) {
        return false;
    }
    // The cells that can hold a point within the radius, one more on every side so that the
    // rounding of the cell assignment never hides a point on the boundary.
    for (int k = 0; k < 3; ++k) {
        const double r = static_cast<double>(radius);
        const double lowOffset =
            std::floor((static_cast<double>(q[k]) - r - origin_[k]) / cellSize_);
        const double highOffset =
            std::floor((static_cast<double>(q[k]) + r - origin_[k]) / cellSize_);
        lowCell[k] =
            static_cast<int>(std::clamp(lowOffset - 1.0, 0.0, static_cast<double>(dims_[k] - 1)));
        highCell[k] =
            static_cast<int>(std::clamp(highOffset + 1.0, 0.0, static_cast<double>(dims_[k] - 1)));
        if (highOffset + 1.0 < 0.0 || lowOffset - 1.0 > static_cast<double>(dims_[k] - 1)) {
            return false;
        }
    }
    return true;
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
