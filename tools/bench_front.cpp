// Benchmark of the fronts on a synthetic atrium: a 20,000-vertex ellipsoidal surface mesh and a
// 3,000-point activation map with a rotating wave and a patch of scar. Runs the single-map
// preparation (prepareMap), the loop band and wavefront on its timed mesh, and a
// time-series style wavefront on the full mesh, and prints the wall time of each stage and the
// peak resident memory of the process.
//
// Usage: bench_front [meshVertices] [mapPoints]

#include "core/arrays.h"
#include "core/platform/processUsage.h"
#include "detect/loop.h"
#include "front/basefront.h"
#include "front/wavefront.h"
#include "graph/neighbourGraph.h"
#include "graph/weightedGraph.h"
#include "log/log.h"
#include "settings/parameters.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr int period = 300;
// Semi-axes of the ellipsoid, in millimetres: about the size of a left atrium.
constexpr double axisX = 45.0;
constexpr double axisY = 35.0;
constexpr double axisZ = 30.0;

// `n` points spread evenly over the ellipsoid (a Fibonacci lattice), turned by `offset`.
Array2D<float> ellipsoid(int n, double offset) {
    Array2D<float> out(n, 3, 0.0f);
    const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - 2.0 * (static_cast<double>(i) + 0.5) / static_cast<double>(n);
        const double r = std::sqrt(1.0 - z * z);
        const double phi = golden * static_cast<double>(i) + offset;
        out[i][0] = static_cast<float>(axisX * r * std::cos(phi));
        out[i][1] = static_cast<float>(axisY * r * std::sin(phi));
        out[i][2] = static_cast<float>(axisZ * z);
    }
    return out;
}

// A wave rotating around the z axis once per cycle; a cap around the top pole is scar.
std::vector<float> activationTimes(const Array2D<float>& coord) {
    std::vector<float> at(static_cast<std::size_t>(coord.rows()));
    for (int i = 0; i < coord.rows(); ++i) {
        const double angle =
            std::atan2(static_cast<double>(coord[i][1]), static_cast<double>(coord[i][0]));
        const double phase = (angle + std::numbers::pi) / (2.0 * std::numbers::pi);
        at[static_cast<std::size_t>(i)] =
            coord[i][2] > 27.0f ? std::nanf("") : static_cast<float>(std::floor(phase * period));
    }
    return at;
}

// A loop through the points nearest the equator, ordered by their angle around the z axis.
std::vector<Loop> equatorLoops(const Array2D<float>& coord, const float* at, int count) {
    const int steps = 24;
    std::vector<int> nodes;
    for (int s = 0; s < steps; ++s) {
        const double angle = 2.0 * std::numbers::pi * s / steps - std::numbers::pi;
        const float target[3] = {static_cast<float>(axisX * std::cos(angle)),
                                 static_cast<float>(axisY * std::sin(angle)), 0.0f};
        int best = -1;
        float bestDistance = 1e30f;
        for (int i = 0; i < count; ++i) {
            const float d = euclideanDistance(target, coord[i]);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        if (best != -1 && (nodes.empty() || nodes.back() != best)) {
            nodes.push_back(best);
        }
    }
    std::vector<float> phases;
    for (const int node : nodes) {
        phases.push_back(at[node]);
    }
    std::vector<Loop> loops;
    loops.emplace_back(static_cast<int>(nodes.size()), 250.0f, nodes.data(),
                       LoopScores{0.05f, 0.1f, 0.9f}, Vec3{0, 0, 0}, phases.data());
    loops.emplace_back();
    return loops;
}

// Peak resident memory of this process in MiB.
double peakMemoryMiB() {
    return static_cast<double>(platform::peakResidentBytes()) / (1024.0 * 1024.0);
}

// FNV-1a over the bytes of the fields a writer reads, so that runs and builds can be compared.
std::uint64_t fingerprint(const Wavefront& front) {
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](const void* data, std::size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i) {
            hash = (hash ^ p[i]) * 1099511628211ull;
        }
    };
    const std::span<const float> times = front.getMeshTimes();
    mix(times.data(), times.size_bytes());
    const Array2D<float>& directions = front.getDirMeshes();
    mix(directions.data(), sizeof(float) * static_cast<std::size_t>(directions.rows()) * 8u);
    const Array2D<float>& speeds = front.getSpeeds();
    mix(speeds.data(), sizeof(float) * static_cast<std::size_t>(speeds.rows()) * 2u);
    const std::span<const int> keys = front.getRocKeys();
    mix(keys.data(), keys.size_bytes());
    return hash;
}

class Stopwatch {
public:
    double lap() {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        return seconds;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

void report(const char* stage, double seconds) {
    std::printf("%-44s %8.3f s   peak memory %8.1f MiB\n", stage, seconds, peakMemoryMiB());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int meshCount = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int mapCount = argc > 2 ? std::atoi(argv[2]) : 3000;
    std::printf("Synthetic atrium: %d mesh vertices, %d map points, period %d\n", meshCount,
                mapCount, period);

    Stopwatch watch;
    const Array2D<float> mesh = ellipsoid(meshCount, 0.0);
    const Array2D<float> map = ellipsoid(mapCount, 0.37);
    const std::vector<float> mapAt = activationTimes(map);
    report("set-up (mesh and map)", watch.lap());

    StandardOutputSink console;
    const Log log(console);
    const int mode = 1;
    const Parameters p = withGenericBands(Parameters{}, mapCount, log);
    const Graph nb = graph::createNeighboursGraph(map, mapAt.data(), mapCount, p.frontDistance);
    Graph wg = graph::createWeightedFrontGraph(nb, 0, mapCount, period, p, log);
    wg.trimEdges(10);
    report("map graphs (neighbours, weighted)", watch.lap());

    const MapPoints measured{map, mapAt};
    const MapPoints meshPoints{mesh,
                               std::vector<float>(static_cast<std::size_t>(meshCount), -1.0f)};
    const PreparedMap prepared = prepareMap(measured, meshPoints, wg, period, p, mode, log);
    report("base front: the whole preparation", watch.lap());
    std::printf("  timed mesh points %d, reduced points %d\n", prepared.timedMesh.count(),
                prepared.reduced.count());

    const MapPoints& reducedMap = prepared.reduced;
    const int reduced = reducedMap.count();
    const Parameters& q = prepared.parameters;
    const Graph nbFinal = graph::createNeighboursGraph(reducedMap.coords, reducedMap.times.data(),
                                                       reduced, q.frontDistance);
    const Graph wgFinal = graph::createWeightedFrontGraph(nbFinal, 0, reduced, period, q, log);
    std::vector<Loop> loops = equatorLoops(reducedMap.coords, reducedMap.times.data(), reduced);
    report("reduced graphs and loops", watch.lap());

    Wavefront loopfront(reduced, prepared.timedMesh.count(), period);
    loopfront.init(prepared.timedMesh.coords, reducedMap.times);
    loopfront.mapToMesh(reducedMap.coords);
    loopfront.createLoopband(loops, q);
    report("Wavefront: loop band on the timed mesh", watch.lap());
    loopfront.createWavefront(wgFinal, loops, q);
    report("Wavefront: wavefront on the timed mesh", watch.lap());
    int rocCount = 0;
    for (const int key : loopfront.getRocKeys()) {
        rocCount += key == 1 ? 1 : 0;
    }
    std::printf("  loop of %d nodes, ROC keys %d, fingerprint %016llx\n", loops[0].getSize(),
                rocCount, static_cast<unsigned long long>(fingerprint(loopfront)));

    // The time-series configuration: the whole mesh under the measured points.
    Array2D<float> timeData(mapCount, 2, std::nanf(""));
    for (int i = 0; i < mapCount; ++i) {
        timeData[i][0] = mapAt[static_cast<std::size_t>(i)];
        timeData[i][1] = mapAt[static_cast<std::size_t>(i)] + static_cast<float>(period);
    }
    std::vector<Loop> mapLoops = equatorLoops(map, mapAt.data(), mapCount);
    Wavefront meshfront(mapCount, meshCount, -1);
    meshfront.init(mesh, mapAt.data());
    meshfront.mapToMesh(map);
    meshfront.createLoopband(mapLoops, p, timeData);
    meshfront.createWavefront(wg, mapLoops, p, timeData);
    report("Wavefront: time-series builds on the mesh", watch.lap());
    std::printf("  fingerprint %016llx\n", static_cast<unsigned long long>(fingerprint(meshfront)));
    return 0;
}
