#include "detect/focalArrows.h"

#include <algorithm>
#include <cassert>

int FocalArrows::get(int v, int u) const {
    assert(v >= 0 && v < size() && u >= 0 && u < size());
    const std::vector<int>& r = rows_[static_cast<std::size_t>(v)];
    return std::binary_search(r.begin(), r.end(), u) ? 1 : 0;
}

void FocalArrows::set(int v, int u) {
    assert(v >= 0 && v < size() && u >= 0 && u < size());
    std::vector<int>& r = rows_[static_cast<std::size_t>(v)];
    const auto at = std::lower_bound(r.begin(), r.end(), u);
    if (at == r.end() || *at != u) {
        r.insert(at, u);
    }
}

int FocalArrows::countSources() const {
    int count = 0;
    for (const std::vector<int>& r : rows_) {
        count += r.empty() ? 0 : 1;
    }
    return count;
}
