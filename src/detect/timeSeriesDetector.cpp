#include "detect/timeSeriesDetector.h"

#include "core/geometry.h"
#include "core/numeric.h"

#include <cassert>
#include <cmath>
#include <cstdint>

namespace {

// The window's first 50 time units end at this time.
float windowEarlyEnd(int time) {
    return static_cast<float>(static_cast<std::int64_t>(time) + 50);
}

} // namespace

TimeSeriesDetector::TimeSeriesDetector(int count_, const Array2D<float>& next_,
                                       const LoopLimits& limits)
    : SourceDetector(count_, limits), next(&next_) {}

std::vector<float> TimeSeriesDetector::checkPhase(const int* arr, int size) const {
    std::vector<float> phases(static_cast<std::size_t>(size > 0 ? size : 0), 0.0f);
    if (size < 1) {
        return phases;
    }
    const float t0 = (*next)[arr[0]][0];
    for (int i = 1; i < size; ++i) {
        const float* pair = (*next)[arr[i]];
        float phi = pair[0] - t0;
        if (phi < 0.0f) {
            phi = pair[1] - t0;
        }
        phases[static_cast<std::size_t>(i)] = phi;
    }
    return phases;
}

LoopScores TimeSeriesDetector::checkPhaseVariance(const int* arr, int size, float length,
                                                  const float* phases,
                                                  const Graph& distances) const {
    const float* first = (*next)[arr[0]];
    return scoreCycle(arr, size, length, phases, distances, std::fabs(first[1] - first[0]));
}

void TimeSeriesDetector::addLoop(const int* arr, int size, float length, const Graph& gr) {
    const std::vector<float> phases = checkPhase(arr, size);
    const LoopScores ver = checkPhaseVariance(arr, size, length, phases.data(), gr);
    if (!(ver[0] > 0.0f && variance > ver[0] && ver[1] > 0.0f && intervar > ver[1])) {
        return;
    }
    assert(gr.getCoords() != nullptr);
    const Vec3 mean = geometricMean(size, arr, *gr.getCoords());
    minVar = std::min(minVar, ver[0] * ver[1]);
    // The loop is made only where it is kept: most cycles found are a stored loop again.
    const int s = stored.firstWithin(mean, 1.0f);
    if (s == -1) {
        stored.append(Loop(size, length, arr, ver, mean, phases.data()));
        ++loopCount;
        return;
    }
    // The same loop again: keep the shorter cycle and count the meeting.
    if (stored.at(s).getLength() > length) {
        stored.replace(s, Loop(size, length, arr, ver, mean, phases.data()));
    }
    stored.updateAmount(s);
}

void TimeSeriesDetector::findCyclesBfs(const Graph& gr, int time, int min, int max) {
    const int n = gr.getSize();
    const float end = windowEarlyEnd(time);
    std::vector<bool> starts(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
        starts[static_cast<std::size_t>(v)] = end > (*next)[v][0];
    }
    searchCycles(gr, min, max, starts);
}

void TimeSeriesDetector::findLoops(const Graph& gr, int time) {
    if (gr.getEdgeCount() <= 2) {
        return;
    }
    findCyclesBfs(gr, time, truncToInt(minSize), truncToInt(maxSize));
    if (coreSepSquared > 0.0f) {
        clusterAcceptedLoops(truncToInt(coreSepSquared));
    }
}

void TimeSeriesDetector::findFocals(const Graph& gr, const Graph& nb, int time) {
    const float start = static_cast<float>(time);
    const float end = windowEarlyEnd(time);
    for (int v = 0; v < gr.getSize(); ++v) {
        const float x = (*next)[v][0];
        if (!(start < x && x < end)) {
            continue;
        }
        const std::vector<int> nbs = nb.getAllNeighbours(v);
        if (nbs.empty()) {
            continue;
        }
        bool activated = false;
        for (int u : nbs) {
            if (gr.getEdge(u, v) == 1) {
                activated = true;
                break;
            }
        }
        if (!activated) {
            for (int u : nbs) {
                focals.set(v, u);
            }
        }
    }
}
