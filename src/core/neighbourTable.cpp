#include "core/neighbourTable.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>

NeighbourTable::NeighbourTable(const SpatialGrid& grid, const Array2D<float>& points, float radius,
                               bool inclusive)
    : points_(&points), count_(grid.size()), radius_(radius), inclusive_(inclusive) {
    // Blocks of consecutive points are found side by side. A row's points are marked in a bit
    // set of all the points and read back word by word, which puts them in ascending order
    // without sorting; a block's rows are gathered in the thread's own buffer and then copied
    // into one allocation of the block's size, so no row grows on its own and nothing is copied
    // twice after the threads are done.
    constexpr int blockSize = 256;
    const int blockCount = (count_ + blockSize - 1) / blockSize;
    blocks_.resize(static_cast<std::size_t>(blockCount));
    rows_.resize(static_cast<std::size_t>(count_));
    const std::size_t words = (static_cast<std::size_t>(count_) + 63) / 64;
#pragma omp parallel
    {
        std::vector<std::uint64_t> marked(words, 0);
        std::vector<int> gathered;
        std::vector<std::size_t> ends(blockSize);
#pragma omp for schedule(dynamic, 1)
        for (int b = 0; b < blockCount; ++b) {
            const int first = b * blockSize;
            const int last = std::min(count_, first + blockSize);
            gathered.clear();
            for (int i = first; i < last; ++i) {
                int low = INT_MAX;
                int high = -1;
                grid.visitWithinRadius(points[i], radius, inclusive, [&](int j) {
                    const auto k = static_cast<std::size_t>(j);
                    marked[k / 64] |= std::uint64_t{1} << (k % 64);
                    low = std::min(low, j);
                    high = std::max(high, j);
                    return true;
                });
                if (high >= 0) {
                    for (std::size_t w = static_cast<std::size_t>(low) / 64;
                         w <= static_cast<std::size_t>(high) / 64; ++w) {
                        for (std::uint64_t bits = marked[w]; bits != 0; bits &= bits - 1) {
                            gathered.push_back(static_cast<int>(w * 64) + std::countr_zero(bits));
                        }
                        marked[w] = 0;
                    }
                }
                ends[static_cast<std::size_t>(i - first)] = gathered.size();
            }
            std::vector<int>& block = blocks_[static_cast<std::size_t>(b)];
            block.assign(gathered.begin(), gathered.end());
            std::size_t begin = 0;
            for (int i = first; i < last; ++i) {
                const std::size_t end = ends[static_cast<std::size_t>(i - first)];
                rows_[static_cast<std::size_t>(i)] = {block.data() + begin, end - begin};
                begin = end;
            }
        }
    }
}
