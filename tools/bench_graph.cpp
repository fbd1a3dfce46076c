// Timing of graph construction at clinical scale: the neighbour graph and one front graph for
// atrium-sized point clouds (points spread evenly on a sphere of radius 25 mm, activation
// times rising with the angle round the z axis over a cycle of 200 ms).
//
// Usage: bench_graph [points ...]   (default: 3000 20000)
// Sizes run in the order given; the peak resident size is the process's, so list them in
// ascending order to read each size's own peak.

#include "core/arrays.h"
#include "core/platform/processUsage.h"
#include "graph/activationGraph.h"
#include "graph/neighbourGraph.h"
#include "settings/parameters.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

constexpr double radiusMm = 25.0;
constexpr int period = 200;
constexpr float neighbourDistance = 8.0f;
constexpr float jump = 40.0f;
constexpr float cvmin = 0.2f;
constexpr float cvmax = 2.0f;

// Points of a Fibonacci lattice on the sphere: an even spread without randomness.
Array2D<float> spherePoints(int n) {
    Array2D<float> coord(n, 3, 0.0f);
    const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - 2.0 * (static_cast<double>(i) + 0.5) / static_cast<double>(n);
        const double r = std::sqrt(1.0 - z * z);
        const double phi = golden * static_cast<double>(i);
        coord[i][0] = static_cast<float>(radiusMm * r * std::cos(phi));
        coord[i][1] = static_cast<float>(radiusMm * r * std::sin(phi));
        coord[i][2] = static_cast<float>(radiusMm * z);
    }
    return coord;
}

// Activation times rising with the angle round the z axis: one turn per cycle.
std::vector<float> rotorTimes(const Array2D<float>& coord) {
    std::vector<float> lat(static_cast<std::size_t>(coord.rows()));
    for (int i = 0; i < coord.rows(); ++i) {
        const double angle = std::atan2(coord[i][1], coord[i][0]) + std::numbers::pi;
        lat[static_cast<std::size_t>(i)] =
            static_cast<float>(angle / (2.0 * std::numbers::pi) * period);
    }
    return lat;
}

double peakMiB() {
    return static_cast<double>(platform::peakResidentBytes()) / (1024.0 * 1024.0);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run(int n) {
    const Array2D<float> coord = spherePoints(n);
    const std::vector<float> lat = rotorTimes(coord);
    const Parameters p;

    const auto t0 = std::chrono::steady_clock::now();
    const Graph nb = graph::createNeighboursGraph(coord, lat.data(), n, neighbourDistance);
    const double nbSeconds = secondsSince(t0);

    const auto t1 = std::chrono::steady_clock::now();
    const Graph front = graph::createFrontGraph(nb, 0.0f, n, period, neighbourDistance, jump, cvmin,
                                                cvmax, lat.data(), p);
    const double frontSeconds = secondsSince(t1);

    const double denseMiB = 8.0 * static_cast<double>(n) * static_cast<double>(n) / 1048576.0;
    std::printf("points %d, neighbour distance %.1f mm\n", n,
                static_cast<double>(neighbourDistance));
    std::printf("  neighbour graph : %8.3f s, %d edges (%.1f per point)\n", nbSeconds,
                nb.getEdgeCount(), static_cast<double>(nb.getEdgeCount()) / n);
    std::printf("  front graph     : %8.3f s, %d edges\n", frontSeconds, front.getEdgeCount());
    std::printf("  peak resident   : %8.1f MiB (one dense graph: %.1f MiB)\n", peakMiB(), denseMiB);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int k = 1; k < argc; ++k) {
        const int n = std::atoi(argv[k]);
        if (n <= 0) {
            std::fprintf(stderr, "bench_graph: point count must be positive: %s\n", argv[k]);
            return 1;
        }
        sizes.push_back(n);
    }
    if (sizes.empty()) {
        sizes = {3000, 20000};
    }
    for (const int n : sizes) {
        run(n);
    }
    return 0;
}
