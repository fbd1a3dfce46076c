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
// once built, so any number of threads may read it at once. It can be moved but not copied: its
// rows point into blocks it owns.
class NeighbourTable {
public:
    NeighbourTable() = default;
    // The rows of the points 0..grid.size()-1 of `points`, which `grid` indexes.
    NeighbourTable(const SpatialGrid& grid, const Array2D<float>& points, float radius,
                   bool inclusive);
    NeighbourTable(const NeighbourTable&) = delete;
    NeighbourTable& operator=(const NeighbourTable&) = delete;
    NeighbourTable(NeighbourTable&&) noexcept = default;
    NeighbourTable& operator=(NeighbourTable&&) noexcept = default;
    ~NeighbourTable() = default;

    // Whether the table holds the answers for the first `count` rows of `points` at this radius
    // and boundary rule.
    bool answers(const Array2D<float>& points, int count, float radius, bool inclusive) const {
        return points_ == &points && count_ == count && radius_ == radius &&
               inclusive_ == inclusive;
    }
    int size() const { return count_; }
    std::span<const int> row(int i) const { return rows_[static_cast<std::size_t>(i)]; }

private:
    const Array2D<float>* points_ = nullptr;
    int count_ = 0;
    float radius_ = 0.0f;
    bool inclusive_ = false;
    // The rows of consecutive points, a block at a time, each block in one allocation of its
    // own size (moving the table moves the blocks, so the rows stay valid).
    std::vector<std::vector<int>> blocks_;
    std::vector<std::span<const int>> rows_;
};
