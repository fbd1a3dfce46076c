#include "detect/cyclePath.h"

#include <cassert>

int getSize(int end, int start, std::span<const int> parent) {
    int size = 2;
    int k = parent[static_cast<std::size_t>(end)];
    while (k != start) {
        assert(k >= 0 && size <= static_cast<int>(parent.size()));
        ++size;
        k = parent[static_cast<std::size_t>(k)];
    }
    return size;
}

std::vector<int> setCycle(int end, int start, std::span<const int> parent, int size) {
    std::vector<int> cycle;
    setCycle(end, start, parent, size, cycle);
    return cycle;
}

void setCycle(int end, int start, std::span<const int> parent, int size, std::vector<int>& cycle) {
    cycle.resize(static_cast<std::size_t>(size));
    int node = end;
    for (int i = size - 1; i >= 0; --i) {
        cycle[static_cast<std::size_t>(i)] = node;
        if (i > 0) {
            node = parent[static_cast<std::size_t>(node)];
        }
    }
    assert(size <= 0 || cycle[0] == start);
    (void)start;
}
