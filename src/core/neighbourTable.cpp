#include "core/neighbourTable.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>

NeighbourTable::NeighbourTable(const SpatialGrid& grid, const Array2D<float>& points, float radius,
                               bool inclusive)
    : points_(&points), count_(grid.size()), radius_(radius), inclusive_(inclusive) {
    // The rows are found side by side, each into its own list, and laid out in index order.
    // A row's points are marked in a bit set of all the points and read back word by word, which
    // puts them in ascending order without sorting.
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(count_));
    const std::size_t words = (static_cast<std::size_t>(count_) + 63) / 64;
#pragma omp parallel
    {
        std::vector<std::uint64_t> marked(words, 0);
#pragma omp for schedule(dynamic, 256)
        for (int i = 0; i < count_; ++i) {
            int low = INT_MAX;
            int high = -1;
            grid.visitWithinRadius(points[i], radius, inclusive, [&](int j) {
                const auto k = static_cast<std::size_t>(j);
                marked[k / 64] |= std::uint64_t{1} << (k % 64);
                low = std::min(low, j);
                high = std::max(high, j);
                return true;
            });
            std::vector<int>& row = rows[static_cast<std::size_t>(i)];
            if (high < 0) {
                continue;
            }
            for (std::size_t w = static_cast<std::size_t>(low) / 64;
                 w <= static_cast<std::size_t>(high) / 64; ++w) {
                for (std::uint64_t bits = marked[w]; bits != 0; bits &= bits - 1) {
                    row.push_back(static_cast<int>(w * 64) + std::countr_zero(bits));
                }
                marked[w] = 0;
            }
        }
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
