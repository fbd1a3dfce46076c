#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

// Disjoint sets of the items 0..n-1 (union-find with path halving). The root of a set is its
// lowest item, so that anything ordered by roots follows the items' order, whatever the order of
// the joins.
class DisjointSets {
public:
    explicit DisjointSets(std::size_t n) : parent_(n) {
        std::iota(parent_.begin(), parent_.end(), 0);
    }

    int find(int v) {
        while (parent_[static_cast<std::size_t>(v)] != v) {
            auto& up = parent_[static_cast<std::size_t>(v)];
            up = parent_[static_cast<std::size_t>(up)];
            v = up;
        }
        return v;
    }

    void join(int a, int b) {
        a = find(a);
        b = find(b);
        if (a != b) {
            parent_[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
        }
    }

private:
    std::vector<int> parent_;
};
