#include "util/definitions.h"

#include "util/numeric.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>

int countLines(const std::string& file, int limit) {
    std::ifstream in(file);
    if (!in) {
        return 0;
    }
    int count = 0;
    std::string line;
    while (count < limit && std::getline(in, line)) {
        ++count;
    }
    return count;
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

int findAT(std::span<const float> at, int time) {
    if (at.empty() || at[0] == -1.0f) {
        return -1;
    }
    const float limit = static_cast<float>(time);
    if (at[0] > limit) {
        return truncToInt(at[0]);
    }
    for (std::size_t k = 1; k < at.size(); ++k) {
        if (at[k] == -1.0f) {
            break;
        }
        if (at[k] > limit) {
            return truncToInt(at[k]);
        }
    }
    return truncToInt(at[0]);
}

Array2D<float> selectAT(const Array2D<float>& at, int t, const Options& o) {
    Array2D<float> selected = create2dArrayFloat(o.aop, 2, 0.0f);
    const int points = std::min(o.aop, at.rows());
    for (int i = 0; i < points; ++i) {
        const int first = findAT(at.row(i), t);
        selected[i][0] = static_cast<float>(first);
        const int following = truncToInt(static_cast<double>(selected[i][0]) + 1.0);
        selected[i][1] = static_cast<float>(findAT(at.row(i), following));
    }
    return selected;
}

float getSilentTime(const float* at, int aop, int period) {
    float largest = -1.0f;
    float smallest = 5000.0f;
    for (int i = 0; i < aop; ++i) {
        if (at[i] > largest) {
            largest = at[i];
        }
        if (at[i] < smallest) {
            smallest = at[i];
        }
    }
    return (largest - smallest) / static_cast<float>(period);
}
