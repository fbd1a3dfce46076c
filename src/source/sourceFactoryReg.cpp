#include "source/sourceFactoryReg.h"

#include "IO/writer.h"
#include "graph/graphFactory.h"
#include "logging/logging.h"
#include "source/sweep.h"
#include "util/numeric.h"
#include "util/util.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>

SourceFactoryReg::SourceFactoryReg(int period_, int aop_, const float* at_, const Options& o)
    : SourceFactory(aop_, o), period(period_), at(at_) {}

std::vector<float> SourceFactoryReg::checkPhase(const int* arr, int size) const {
    std::vector<float> phases(static_cast<std::size_t>(size > 0 ? size : 0), 0.0f);
    if (size < 1) {
        return phases;
    }
    const float t0 = at[arr[0]];
    for (int i = 1; i < size - 1; ++i) {
        float phi = at[arr[i]] - t0;
        if (phi < 0.0f) {
            phi += static_cast<float>(period);
        }
        phases[static_cast<std::size_t>(i)] = phi;
    }
    // Activation returns to the first node one full cycle later.
    phases[static_cast<std::size_t>(size - 1)] = static_cast<float>(period);
    return phases;
}

LoopScores SourceFactoryReg::checkPhaseVariance(const int* arr, int size, float length,
                                                const float* phases, const Graph& distances) const {
    return scoreCycle(arr, size, length, phases, distances, static_cast<float>(period));
}

void SourceFactoryReg::addLoop(const int* arr, int size, float length, const Graph& gr) {
    const std::vector<float> phases = checkPhase(arr, size);
    const LoopScores ver = checkPhaseVariance(arr, size, length, phases.data(), gr);
    if (!(variance > ver[0] && intervar > ver[1])) {
        return;
    }
    assert(gr.getCoords() != nullptr);
    const Vec3 mean = geometricMean(size, arr, *gr.getCoords());
    minVar = std::min(minVar, ver[0] * ver[1]);
    const Loop l(aop, size, length, arr, ver, mean, phases.data());
    const int s = isValid(l, 1.0f);
    if (s == -1) {
        stored.append(l);
        ++loopCount;
        return;
    }
    // The same loop again: keep the cycle with the smaller deviation product.
    const Loop& old = stored.at(s);
    if (old.getVariance() * old.getIntervar() > ver[0] * ver[1]) {
        stored.replace(s, l);
    }
}

void SourceFactoryReg::findCyclesBfs(const Graph& gr, int min, int max) {
    const int n = gr.getSize();
    std::vector<bool> starts(static_cast<std::size_t>(n));
    const double quarter = 0.25 * static_cast<double>(period);
    for (int v = 0; v < n; ++v) {
        const float lat = at[v];
        starts[static_cast<std::size_t>(v)] =
            !(static_cast<double>(lat) > quarter) && !(lat < 0.0f);
    }
    searchCycles(gr, min, max, starts);
}

namespace {

constexpr int noSlice = -1;

// The time slice of a node: its activation time truncated, moved back by `shift` and folded into
// the cycle (the remainder keeps the sign of the dividend), then taken as a float; slice b holds
// the phases in [b * width, (b + 1) * width). A missing time, one beyond the int range and a
// negative phase lie in no slice.
int sliceOf(float lat, int shift, int period, int width) {
    if (std::isnan(lat)) {
        return noSlice;
    }
    const int truncated = truncToInt(lat);
    if (truncated == INT_MIN) {
        return noSlice;
    }
    const std::int64_t folded =
        (static_cast<std::int64_t>(truncated) - shift + period) % static_cast<std::int64_t>(period);
    if (folded < 0) {
        return noSlice;
    }
    // The bounds are compared with the phase as a float, as the phase is one; for phases beyond
    // the exact float integers the slice follows the rounded value.
    const auto phase = static_cast<float>(folded);
    std::int64_t b = folded / width;
    while (b > 0 && static_cast<float>(b * width) > phase) {
        --b;
    }
    while (static_cast<float>((b + 1) * width) <= phase) {
        ++b;
    }
    return static_cast<int>(b);
}

} // namespace

void SourceFactoryReg::findFocal(const Graph& gr, int threshold, int shift) {
    if (threshold < 1 || period < 1) {
        return;
    }
    const int width = period / threshold;
    if (width < 1) {
        return;
    }
    const int n = std::min(aop, gr.getSize());
    const auto count = static_cast<std::size_t>(n);
    std::vector<int> slice(count);
    for (int i = 0; i < n; ++i) {
        slice[static_cast<std::size_t>(i)] = sliceOf(at[i], shift, period, width);
    }
    // Only the slices before the first empty one take part.
    std::vector<int> occupied;
    for (int s : slice) {
        if (s != noSlice) {
            occupied.push_back(s);
        }
    }
    std::sort(occupied.begin(), occupied.end());
    occupied.erase(std::unique(occupied.begin(), occupied.end()), occupied.end());
    int counted = 0;
    while (counted < static_cast<int>(occupied.size()) &&
           occupied[static_cast<std::size_t>(counted)] == counted) {
        ++counted;
    }
    const auto inCounted = [&](int node) {
        const int s = slice[static_cast<std::size_t>(node)];
        return s != noSlice && s < counted;
    };
    const auto sliceOfNode = [&](int node) {
        return node < n ? slice[static_cast<std::size_t>(node)] : noSlice;
    };
    // An edge that leaves a counted slice enters its target.
    std::vector<char> sourceSlice(static_cast<std::size_t>(counted), 1);
    for (int k1 = 0; k1 < n; ++k1) {
        if (!inCounted(k1)) {
            continue;
        }
        const int s1 = slice[static_cast<std::size_t>(k1)];
        for (int k2 : gr.outEdges(k1)) {
            const int s2 = sliceOfNode(k2);
            if (s2 != s1 && s2 != noSlice && s2 < counted) {
                sourceSlice[static_cast<std::size_t>(s2)] = 0;
            }
        }
    }
    // The slices nobody enters from outside send out the arrows of their leaving edges.
    for (int key = 0; key < n; ++key) {
        if (!inCounted(key)) {
            continue;
        }
        const int s = slice[static_cast<std::size_t>(key)];
        if (sourceSlice[static_cast<std::size_t>(s)] == 0) {
            continue;
        }
        for (int i : gr.outEdges(key)) {
            if (sliceOfNode(i) != s) {
                focals.set(key, i);
            }
        }
    }
    focalCount = focals.countSources();
}

void SourceFactoryReg::findFocals(const ReducedPoints& front, const Parameters& p, float shift) {
    const int n = front.aop;
    KAVROLOG("Finding focal sources");
    // Steps of the progress display.
    const std::int64_t distanceSteps =
        truncToInt((p.maxFocalDistance - p.minFocalDistance) / p.deltaDistance + 1.0f);
    const std::int64_t thresholdSteps =
        p.deltaFocalThreshold != 0
            ? (p.maxFocalThreshold - p.minFocalThreshold) / p.deltaFocalThreshold + 1
            : 1;
    const int total = static_cast<int>(
        std::clamp<std::int64_t>(thresholdSteps * distanceSteps - 1, INT_MIN, INT_MAX));
    int step = 0;
    for (float dist = p.minFocalDistance; p.maxFocalDistance >= dist;) {
        const Graph nb = graph::createNeighboursGraph(front.coord, n, dist);
        const Graph gr = graph::createFrontGraph(nb, 0.0f, n, period, dist, p.focalJump,
                                                 p.focalcvmin, p.focalcvmax, front.at, p);
        for (auto th = static_cast<float>(p.minFocalThreshold);
             static_cast<float>(p.maxFocalThreshold) >= th;) {
            PROCESS("Searching focal space", step, total);
            findFocal(gr, truncToInt(th), truncToInt(shift));
            ++step;
            if (!sweep::advance(th, static_cast<float>(p.deltaFocalThreshold))) {
                break;
            }
        }
        if (!sweep::advance(dist, p.deltaDistance)) {
            break;
        }
    }
    INFO("Focal sources added to result: %%i", focalCount);
}

void SourceFactoryReg::searchGraph(const Graph& gr) {
    if (gr.getEdgeCount() > 2) {
        findCyclesBfs(gr, truncToInt(minSize), truncToInt(maxSize));
    }
}

void SourceFactoryReg::finishLoopSearch() {
    clusterAcceptedLoops(truncToInt(coreSep));
    INFO("Loops added to result: %%i", loopCount);
    DEBUG("Min loop variance: %%f", minVar);
}

void SourceFactoryReg::findLoopsAll(const ReducedPoints& front, const Parameters& p,
                                    const Options& o) {
    const int n = front.aop;
    KAVROLOG("Finding cycles with aop %%i for entire parameter space", n);
    const int cvmaxCount = sweep::iterationsWithin(p.cvmaxIterations, std::size(p.cvmaxs));
    const int cvminCount = sweep::iterationsWithin(p.cvminIterations, std::size(p.cvmins));
    for (float dist = p.minDistance; p.maxDistance >= dist;) {
        const Graph nb = graph::createNeighboursGraph(front.coord, n, dist);
        for (int i = 0; i < cvmaxCount; ++i) {
            const float cvmax = p.cvmaxs[i];
            for (int j = 0; j < cvminCount; ++j) {
                const float cvmin = p.cvmins[j];
                for (float jump = p.minJump; p.maxJump >= jump;) {
                    KAVROLOG("Finding loops for: dist %%f jump %%f cvmin %%f cvmax %%f", dist, jump,
                             cvmin, cvmax);
                    const Graph gr = graph::createFrontGraph(nb, 0.0f, n, period, dist, jump, cvmin,
                                                             cvmax, front.at, p);
                    // The last distance steps leave their graphs in the graph files.
                    if (dist + p.deltaDistance >= p.maxDistance) {
                        writeGraph(o.root, gr, nb, 0);
                    }
                    searchGraph(gr);
                    if (!sweep::advance(jump, p.deltaJump)) {
                        break;
                    }
                }
            }
        }
        if (!sweep::advance(dist, p.deltaDistance)) {
            break;
        }
    }
    finishLoopSearch();
}

void SourceFactoryReg::findLoopsSingle(const ReducedPoints& front, const Parameters& p,
                                       const Options& o) {
    const int jump = o.jump;
    const float dist = o.maxDist;
    const float cvmin = o.cvmin;
    const float cvmax = o.cvmax;
    const int n = front.aop;
    KAVROLOG("Finding cycles with aop %%i for single fixed parameters", n);
    const Graph nb = graph::createNeighboursGraph(front.coord, n, dist);
    KAVROLOG("Finding loops for: dist %%f jump %%f cvmin %%f cvmax %%f", dist, jump, cvmin, cvmax);
    const Graph gr = graph::createFrontGraph(nb, 0.0f, n, period, dist, static_cast<float>(jump),
                                             cvmin, cvmax, front.at, p);
    if (o.graph) {
        writeGraph(o.root, gr, nb, 0);
    }
    searchGraph(gr);
    finishLoopSearch();
}
