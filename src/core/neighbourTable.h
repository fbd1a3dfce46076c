#pragma once

#include "core/arrays.h"
#include "core/spatialGrid.h"

#include <cstddef>
#include <span>
#include <vector>

// The points within a fixed radius of every point of a set, each row in ascending index order:
// what SpatialGrid::withinRadius answers for the point itself, asked once and kept, for callers
// that ask the same questions over and over (the fronts of every window of a time series, on
// one mesh). A point with a non-finite coordinate has an empty row.
//
// The table borrows the point set, which must outlive it and stay unchanged. It is immutable
// once built, so any number of threads may read it at once.
class NeighbourTable {
public:
    NeighbourTable() = default;
    // The rows of the points 0..grid.size()-1 of `points`, which `grid` indexes.
    NeighbourTable(const SpatialGrid& grid, const Array2D<float>& points, float radius,
                   bool inclusive);

    // Whether the table holds the answers for the first `count` rows of `points` at this radius
    // and boundary rule.
    bool answers(const Array2D<float>& points, int count, float radius, bool inclusive) const {
        return points_ == &points && count_ == count && radius_ == radius &&
               inclusive_ == inclusive;
    }
    int size() const { return count_; }
    std::span<const int> row(int i) const {
        const auto k = static_cast<std::size_t>(i);
        return {neighbours_.data() + start_[k], start_[k + 1] - start_[k]};
    }

private:
    const Array2D<float>* points_ = nullptr;
    int count_ = 0;
    float radius_ = 0.0f;
    bool inclusive_ = false;
    std::vector<std::size_t> start_{0};
    std::vector<int> neighbours_;
};
