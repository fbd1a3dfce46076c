#include "core/pointThinning.h"

#include "core/dynamicGrid.h"
#include "core/geometry.h"

#include <cmath>

std::vector<char> thinInIndexOrder(const Array2D<float>& coords, std::span<const float> times,
                                   float timeLimit, float distance) {
    const int n = coords.rows();
    std::vector<char> keep(static_cast<std::size_t>(n), 0);
    if (n == 0) {
        return keep;
    }
    // Only kept points can rule a later point out, and only the existence of a close one
    // matters: the index holds the kept points alone (filed under their own numbers), so that a
    // query meets the few kept points near it and not every point of a dense set.
    DynamicGrid kept(distance);
    keep[0] = 1;
    kept.place(0, coords[0]);
    for (int i = 1; i < n; ++i) {
        const float* p = coords[i];
        const float t = times[static_cast<std::size_t>(i)];
        const bool nearKept = !kept.visitCandidates(p, distance, [&](int j, const float* q) {
            return !(euclideanDistance(p, q) < distance &&
                     std::fabs(times[static_cast<std::size_t>(j)] - t) < timeLimit);
        });
        if (!nearKept) {
            keep[static_cast<std::size_t>(i)] = 1;
            kept.place(i, p);
        }
    }
    return keep;
}
