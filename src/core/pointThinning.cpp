#include "core/pointThinning.h"

#include "core/spatialGrid.h"

#include <cmath>

std::vector<char> thinInIndexOrder(const Array2D<float>& coords, std::span<const float> times,
                                   float timeLimit, float distance) {
    const int n = coords.rows();
    std::vector<char> keep(static_cast<std::size_t>(n), 0);
    if (n == 0) {
        return keep;
    }
    keep[0] = 1;
    // Only the existence of a close kept point matters, so the order of the candidates does not.
    const SpatialGrid index(coords, n, distance);
    for (int i = 1; i < n; ++i) {
        const float t = times[static_cast<std::size_t>(i)];
        const bool nearKept = !index.visitWithinRadius(coords[i], distance, false, [&](int j) {
            return !(j < i && keep[static_cast<std::size_t>(j)] != 0 &&
                     std::fabs(times[static_cast<std::size_t>(j)] - t) < timeLimit);
        });
        if (!nearKept) {
            keep[static_cast<std::size_t>(i)] = 1;
        }
    }
    return keep;
}
