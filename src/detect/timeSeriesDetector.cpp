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

SourceFactoryIrr::SourceFactoryIrr(int time_, int aop_, const Array2D<float>& ats_,
                                   const Options& o)
    : SourceFactory(aop_, o), time(time_), ats(&ats_) {}

std::vector<float> SourceFactoryIrr::checkPhase(const int* arr, int size) const {
    std::vector<float> phases(static_cast<std::size_t>(size > 0 ? size : 0), 0.0f);
    if (size < 1) {
        return phases;
    }
    const float t0 = (*ats)[arr[0]][0];
    for (int i = 1; i < size; ++i) {
        const float* next = (*ats)[arr[i]];
        float phi = next[0] - t0;
        if (phi < 0.0f) {
            phi = next[1] - t0;
        }
        phases[static_cast<std::size_t>(i)] = phi;
    }
    return phases;
}

LoopScores SourceFactoryIrr::checkPhaseVariance(const int* arr, int size, float length,
                                                const float* phases, const Graph& distances) const {
    const float* first = (*ats)[arr[0]];
    return scoreCycle(arr, size, length, phases, distances, std::fabs(first[1] - first[0]));
}

void SourceFactoryIrr::addLoop(const int* arr, int size, float length, const Graph& gr) {
    const std::vector<float> phases = checkPhase(arr, size);
    const LoopScores ver = checkPhaseVariance(arr, size, length, phases.data(), gr);
    if (!(ver[0] > 0.0f && variance > ver[0] && ver[1] > 0.0f && intervar > ver[1])) {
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
    // The same loop again: keep the shorter cycle and count the meeting.
    if (stored.at(s).getLength() > length) {
        stored.replace(s, l);
    }
    stored.updateAmount(s);
}

void SourceFactoryIrr::findCyclesBfs(const Graph& gr, int time_, int min, int max) {
    const int n = gr.getSize();
    const float end = windowEarlyEnd(time_);
    std::vector<bool> starts(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
        starts[static_cast<std::size_t>(v)] = end > (*ats)[v][0];
    }
    searchCycles(gr, min, max, starts);
}

void SourceFactoryIrr::findLoops(const Graph& gr, int time_) {
    if (gr.getEdgeCount() <= 2) {
        return;
    }
    findCyclesBfs(gr, time_, truncToInt(minSize), truncToInt(maxSize));
    if (coreSep > 0.0f) {
        clusterAcceptedLoops(truncToInt(coreSep));
    }
}

void SourceFactoryIrr::findFocals(const Graph& gr, const Graph& nb, int time_) {
    const float start = static_cast<float>(time_);
    const float end = windowEarlyEnd(time_);
    for (int v = 0; v < gr.getSize(); ++v) {
        const float x = (*ats)[v][0];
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
