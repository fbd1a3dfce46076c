#pragma once

#include "core/arrays.h"
#include "core/geometry.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

// The distance tests the callers of the grids' candidate visits apply: the engine's float
// distance with an inclusive and a strict bound, and a squared distance (float differences,
// double squares summed x first) at most a squared limit, asked with the float root of the limit
// as the radius.
struct CandidateTest {
    const char* name;
    bool (*passes)(const float* q, const float* p, float limit);
    float (*radiusOf)(float limit);
};

inline float sameRadius(float limit) {
    return limit;
}

inline float rootRadius(float limit) {
    return static_cast<float>(std::sqrt(static_cast<double>(limit)));
}

inline const CandidateTest candidateTests[] = {
    {"distance <= limit",
     [](const float* q, const float* p, float limit) { return euclideanDistance(q, p) <= limit; },
     sameRadius},
    {"distance < limit",
     [](const float* q, const float* p, float limit) { return euclideanDistance(p, q) < limit; },
     sameRadius},
    {"squared distance <= limit",
     [](const float* q, const float* p, float limit) {
         const double dx = q[0] - p[0];
         const double dy = q[1] - p[1];
         const double dz = q[2] - p[2];
         return dx * dx + dy * dy + dz * dz <= static_cast<double>(limit);
     },
     rootRadius},
};

// Checks one query of `visitCandidates(q, radius, visit)` against a scan of the points in the
// index (the rows of `points` marked `live`): every point passing the test is visited, and each
// visit is a point of the index with its own coordinates, visited once. Returns the ids visited,
// ascending.
template <typename VisitCandidates>
std::vector<int> checkCandidates(const VisitCandidates& visitCandidates,
                                 const Array2D<float>& points, const std::vector<bool>& live,
                                 const float* q, float limit, const CandidateTest& test) {
    const float radius = test.radiusOf(limit);
    std::vector<int> visited;
    EXPECT_TRUE(visitCandidates(q, radius, [&](int i, const float* p) {
        EXPECT_TRUE(i >= 0 && i < points.rows() && live[static_cast<std::size_t>(i)]) << i;
        EXPECT_TRUE(p[0] == points[i][0] && p[1] == points[i][1] && p[2] == points[i][2]) << i;
        visited.push_back(i);
        return true;
    }));
    std::sort(visited.begin(), visited.end());
    EXPECT_TRUE(std::adjacent_find(visited.begin(), visited.end()) == visited.end());
    // Points with a non-finite coordinate are never indexed: only at an infinite radius can they
    // pass a test (at an infinite distance), and the callers scan for such a radius themselves.
    std::vector<int> passing;
    for (int i = 0; i < points.rows(); ++i) {
        const bool finite = std::isfinite(points[i][0]) && std::isfinite(points[i][1]) &&
                            std::isfinite(points[i][2]);
        if (live[static_cast<std::size_t>(i)] && (finite || std::isfinite(radius)) &&
            test.passes(q, points[i], limit)) {
            passing.push_back(i);
        }
    }
    EXPECT_TRUE(std::includes(visited.begin(), visited.end(), passing.begin(), passing.end()))
        << test.name << " limit " << limit << " at " << q[0] << " " << q[1] << " " << q[2];
    return visited;
}
