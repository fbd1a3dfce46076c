// Times the single-map loop sweep on a synthetic map: 1,500 points on a 25 mm sphere with the
// activation circulating round its z axis once per period of 200, the distance bands chosen for
// that point count. Prints the sweep's log, then the time, the loops accepted and kept, and the
// peak memory. Usage: bench_findLoopsAll [points]
#include "core/platform/processUsage.h"
#include "detect/singleMapDetector.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

MapPoints rotorSphere(int n, double radius, double period) {
    MapPoints map{Array2D<float>(n, 3, 0.0f), std::vector<float>(static_cast<std::size_t>(n))};
    const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - 2.0 * (i + 0.5) / n;
        const double r = std::sqrt(1.0 - z * z);
        const double theta = golden * i;
        map.coords[i][0] = static_cast<float>(radius * r * std::cos(theta));
        map.coords[i][1] = static_cast<float>(radius * r * std::sin(theta));
        map.coords[i][2] = static_cast<float>(radius * z);
        double angle = std::atan2(static_cast<double>(map.coords[i][1]),
                                  static_cast<double>(map.coords[i][0]));
        if (angle < 0.0) {
            angle += 2.0 * std::numbers::pi;
        }
        map.times[static_cast<std::size_t>(i)] =
            static_cast<float>(angle / (2.0 * std::numbers::pi) * period);
    }
    return map;
}

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1500;
    const MapPoints map = rotorSphere(n, 25.0, 200.0);
    StandardOutputSink console;
    const Log log(console);
    const Parameters p = withGenericBands(Parameters{}, n, log);
    SingleMapDetector detector(200, map, LoopLimits{}, log);

    const auto start = std::chrono::steady_clock::now();
    detector.findLoopsAll(p);
    const auto stop = std::chrono::steady_clock::now();

    int kept = 0;
    while (!isEndOfLoops(detector.getLoops()[static_cast<std::size_t>(kept)])) {
        ++kept;
    }
    std::printf("points %d, distances %g..%g, time %.3f s, loops accepted %d, kept %d, "
                "peak memory %llu KiB\n",
                n, static_cast<double>(p.minDistance), static_cast<double>(p.maxDistance),
                std::chrono::duration<double>(stop - start).count(), detector.getLoopCount(), kept,
                static_cast<unsigned long long>(platform::peakResidentBytes() / 1024));
    return 0;
}
