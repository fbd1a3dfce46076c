#pragma once

#include <cstddef>
#include <vector>

// Root-mean-square deviation of `phases` from `estimate`; returns phases[size-1] as soon as one
// deviation exceeds `intervar`. Needs size >= 1.
float standardDeviation(const float* estimate, const float* phases, int size, float intervar);

// Indices 0..n-1 ordered by ascending value with a stable sort: equal values keep ascending
// index order. Not-a-number values sort after every number.
std::vector<std::size_t> sortIndices(const std::vector<float>& v);
