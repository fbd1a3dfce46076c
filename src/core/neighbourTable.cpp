#include "core/neighbourTable.h"

NeighbourTable::NeighbourTable(const SpatialGrid& grid, const Array2D<float>& points, float radius,
                               bool inclusive)
    : points_(&points), count_(grid.size()), radius_(radius), inclusive_(inclusive) {
    // The rows are found side by side, each into its own list, and laid out in index order.
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(count_));
#pragma omp parallel for schedule(dynamic, 256)
    for (int i = 0; i < count_; ++i) {
        grid.withinRadius(points[i], radius, inclusive, rows[static_cast<std::size_t>(i)]);
    }
    start_.assign(rows.size() + 1, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        start_[i + 1] = start_[i] + rows[i].size();
    }
    neighbours_.reserve(start_.back());
    for (std::vector<int>& r : rows) {
        neighbours_.insert(neighbours_.end(), r.begin(), r.end());
        std::vector<int>().swap(r);
    }
}
