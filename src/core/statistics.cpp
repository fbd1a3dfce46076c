#include "core/statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

float standardDeviation(const float* estimate, const float* phases, int size, float intervar) {
    const float last = phases[size - 1];
    float sum = 0.0f;
    for (int i = 0; i < size; ++i) {
        const float deviation = phases[i] - estimate[i];
        if (std::fabs(deviation) > intervar) {
            return last;
        }
        sum += deviation * deviation;
    }
    return std::sqrt(sum / static_cast<float>(size));
}

std::vector<std::size_t> sortIndices(const std::vector<float>& v) {
    std::vector<std::size_t> indices(v.size());
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    // A strict weak order even with NaN in the data: numbers ascending, then NaN.
    std::stable_sort(indices.begin(), indices.end(), [&v](std::size_t a, std::size_t b) {
        const bool aNan = std::isnan(v[a]);
        const bool bNan = std::isnan(v[b]);
        if (aNan || bNan) {
            return !aNan && bNan;
        }
        return v[a] < v[b];
    });
    return indices;
}
