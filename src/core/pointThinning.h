#pragma once

#include "core/arrays.h"

#include <span>
#include <vector>

// Greedy thinning of a point set in index order: point 0 is kept, and point i after it is
// kept unless a point kept before it lies closer than `distance` (euclideanDistance,
// strictly) and its time differs by less than `timeLimit` (strictly); a NaN time never matches.
// `coords` is #P by 3 and `times` holds #P times. Returns one mark per point, 1 for a kept one.
std::vector<char> thinInIndexOrder(const Array2D<float>& coords, std::span<const float> times,
                                   float timeLimit, float distance);
