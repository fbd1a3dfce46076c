#pragma once

#include "clustering/dbscan.h"
#include "source/loop.h"

#include <span>
#include <vector>

// Helpers of the cycle search and of loop clustering.

// --- Cycles from breadth-first parent links ---------------------------------------------------

// Number of nodes on the parent path from `start` to `end`, both included (at least 2).
// `parent` must lead from `end` back to `start`.
int getSize(int end, int start, std::span<const int> parent);

// The `size` nodes of the parent path in travel order: `start` first, `end` last. The loop
// closes from the last node back to the first.
std::vector<int> setCycle(int end, int start, std::span<const int> parent, int size);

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

// --- Clustering of loops ----------------------------------------------------------------------

// The centres of the first `num_points` loops, unclassified.
std::vector<Point> readClusterData(std::span<const Loop> looparray, int num_points);

// Clusters the centres of the first `size` loops (two loops are neighbours when the squared
// distance of their centres is at most `core_sep`; a loop with one neighbour is a core point) and
// returns the shortest loop of each cluster in cluster order, then one empty record. Loops
// without a neighbour are dropped.
std::vector<Loop> clusterLoops(std::span<const Loop> looparray, int size, int core_sep);

// `cluster_size` records: record k holds the shortest of the first `size` loops in cluster k + 1
// (the earliest of equally short ones); the last record stays empty and ends the list.
std::vector<Loop> getBestLoopIndex(std::span<const Loop> looparray,
                                   const std::vector<Point>& points, int size, int cluster_size);

// Logs the clustered points as a table at DEBUG level.
void printResults(const std::vector<Point>& points, int num_points);
