#pragma once

#include "detect/loop.h"

#include <span>
#include <vector>

// Clusters the centres of the first `size` loops (two loops are neighbours when the squared
// distance of their centres is at most `coreSepSquared`; a loop with one neighbour is a core point)
// and returns the shortest loop of each cluster in cluster order, then one empty record. Loops
// without a neighbour are dropped.
std::vector<Loop> clusterLoops(std::span<const Loop> loops, int size, int coreSepSquared);
