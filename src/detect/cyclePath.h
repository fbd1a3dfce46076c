#pragma once

#include <span>
#include <vector>

// Cycles of the breadth-first cycle search, read off its parent links.

// Number of nodes on the parent path from `start` to `end`, both included (at least 2).
// `parent` must lead from `end` back to `start`.
int getSize(int end, int start, std::span<const int> parent);

// The `size` nodes of the parent path in travel order: `start` first, `end` last. The loop
// closes from the last node back to the first.
std::vector<int> setCycle(int end, int start, std::span<const int> parent, int size);
// The same into `cycle`, whose storage a search keeps from one cycle to the next.
void setCycle(int end, int start, std::span<const int> parent, int size, std::vector<int>& cycle);

// Length of the closed path arr[0] -> arr[1] -> ... -> arr[size-1] -> arr[0]: the float sum of
// the distances of its edges in path order, closing edge last; 0 for a size of 0 or less.
// `distances` is anything with getDistance(i, j), a graph above all.
template <typename Distances>
float getCycleLength(const int* arr, int size, const Distances& distances) {
    float length = 0.0f;
    for (int i = 0; i < size; ++i) {
        length += distances.getDistance(arr[i], arr[(i + 1) % size]);
    }
    return length;
}
