#include "detect/singleMapDetector.h"

#include "core/activationTime.h"
#include "core/geometry.h"
#include "core/numeric.h"
#include "core/parallel.h"
#include "detect/parameterSweep.h"
#include "graph/activationGraph.h"
#include "graph/neighbourGraph.h"
#include "log/log.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>

SingleMapDetector::SingleMapDetector(int period_, const MapPoints& points_,
                                     const LoopLimits& limits, const Log& log_)
    : SourceDetector(points_.count(), limits), period(period_), points(points_),
      at(points_.times.data()), log(log_) {}

std::vector<float> SingleMapDetector::checkPhase(const int* arr, int size) const {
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

LoopScores SingleMapDetector::checkPhaseVariance(const int* arr, int size, float length,
                                                 const float* phases,
                                                 const Graph& distances) const {
    return scoreCycle(arr, size, length, phases, distances, static_cast<float>(period));
}

std::optional<SingleMapDetector::ScoredLoop>
SingleMapDetector::scoreLoop(const int* arr, int size, float length, const Graph& gr) const {
    const std::vector<float> phases = checkPhase(arr, size);
    const LoopScores ver = checkPhaseVariance(arr, size, length, phases.data(), gr);
    if (!(variance > ver[0] && intervar > ver[1])) {
        return std::nullopt;
    }
    assert(gr.getCoords() != nullptr);
    const Vec3 mean = geometricMean(size, arr, *gr.getCoords());
    return ScoredLoop{Loop(size, length, arr, ver, mean, phases.data()), ver[0] * ver[1]};
}

void SingleMapDetector::storeLoop(const ScoredLoop& candidate) {
    minVar = std::min(minVar, candidate.product);
    const int s = firstStoredNear(candidate.loop, 1.0f);
    if (s == -1) {
        stored.append(candidate.loop);
        ++loopCount;
        return;
    }
    // The same loop again: keep the cycle with the smaller deviation product.
    const Loop& old = stored.at(s);
    if (old.getVariance() * old.getIntervar() > candidate.product) {
        stored.replace(s, candidate.loop);
    }
}

void SingleMapDetector::addLoop(const int* arr, int size, float length, const Graph& gr) {
    if (const std::optional<ScoredLoop> candidate = scoreLoop(arr, size, length, gr)) {
        storeLoop(*candidate);
    }
}

std::vector<bool> SingleMapDetector::bfsStarts(const Graph& gr) const {
    const int n = gr.getSize();
    std::vector<bool> starts(static_cast<std::size_t>(n));
    const double quarter = 0.25 * static_cast<double>(period);
    for (int v = 0; v < n; ++v) {
        const float lat = at[v];
        starts[static_cast<std::size_t>(v)] =
            !(static_cast<double>(lat) > quarter) && !(lat < 0.0f);
    }
    return starts;
}

void SingleMapDetector::findCyclesBfs(const Graph& gr, int min, int max) {
    searchCycles(gr, min, max, bfsStarts(gr));
}

namespace {

constexpr int noSlice = -1;

// The time slice of a node: its activation time truncated, moved back by `shift` and folded into
// the cycle (the remainder keeps the sign of the dividend), then taken as a float; slice b holds
// the phases in [b * width, (b + 1) * width). A missing time, one beyond the int range and a
// negative phase lie in no slice.
int sliceOf(float lat, int shift, int period, int width) {
    const std::optional<std::int64_t> phaseInCycle = cyclePhase(lat, shift, period);
    if (!phaseInCycle) {
        return noSlice;
    }
    const std::int64_t folded = *phaseInCycle;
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

void SingleMapDetector::findFocal(const Graph& gr, int threshold, int shift) {
    if (markFocal(gr, threshold, shift, focals)) {
        focalCount = focals.countSources();
    }
}

bool SingleMapDetector::markFocal(const Graph& gr, int threshold, int shift,
                                  FocalArrows& arrows) const {
    if (threshold < 1 || period < 1) {
        return false;
    }
    const int width = period / threshold;
    if (width < 1) {
        return false;
    }
    const int n = std::min(count, gr.getSize());
    std::vector<int> slice(static_cast<std::size_t>(n));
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
                arrows.set(key, i);
            }
        }
    }
    return true;
}

void SingleMapDetector::findFocals(const Parameters& p, float shift, int workers) {
    const int n = count;
    log.stage("Finding focal sources");
    // Steps of the progress display.
    const std::int64_t distanceSteps =
        truncToInt((p.maxFocalDistance - p.minFocalDistance) / p.deltaDistance + 1.0f);
    const std::int64_t thresholdSteps =
        p.deltaFocalThreshold != 0
            ? (p.maxFocalThreshold - p.minFocalThreshold) / p.deltaFocalThreshold + 1
            : 1;
    const int total = static_cast<int>(
        std::clamp<std::int64_t>(thresholdSteps * distanceSteps - 1, INT_MIN, INT_MAX));
    // The sweep, laid out first: per distance its slice counts and the stalls that end it.
    struct DistanceStep {
        float dist;
        std::vector<int> thresholds;
        sweep::Stalls after;
    };
    std::vector<DistanceStep> steps;
    for (float dist = p.minFocalDistance; p.maxFocalDistance >= dist;) {
        DistanceStep& d = steps.emplace_back(DistanceStep{dist, {}, {}});
        for (auto th = static_cast<float>(p.minFocalThreshold);
             static_cast<float>(p.maxFocalThreshold) >= th;) {
            d.thresholds.push_back(truncToInt(th));
            if (!sweep::tryAdvance(th, static_cast<float>(p.deltaFocalThreshold), d.after)) {
                break;
            }
        }
        if (!sweep::tryAdvance(dist, p.deltaDistance, d.after)) {
            break;
        }
    }
    // Per distance its graphs and the arrows of all its slicings, side by side; the arrows join
    // the table (a union) and the progress lines follow in sweep order.
    struct Marked {
        FocalArrows arrows;
        bool any = false;
    };
    const int sliceShift = truncToInt(shift);
    int step = 0;
    forEachInOrder(
        static_cast<std::int64_t>(steps.size()),
        [&](std::int64_t k) {
            const DistanceStep& d = steps[static_cast<std::size_t>(k)];
            const Graph nb = graph::createNeighboursGraph(points.coords, n, d.dist);
            const Graph gr = graph::createFrontGraph(nb, 0.0f, n, period, d.dist, p.focalJump,
                                                     p.focalcvmin, p.focalcvmax, at, p);
            Marked marked{FocalArrows(count)};
            for (int th : d.thresholds) {
                marked.any = markFocal(gr, th, sliceShift, marked.arrows) || marked.any;
            }
            return marked;
        },
        [&](std::int64_t k, Marked marked) {
            const DistanceStep& d = steps[static_cast<std::size_t>(k)];
            for (std::size_t t = 0; t < d.thresholds.size(); ++t) {
                log.progress("Searching focal space", step, total);
                ++step;
            }
            for (int v = 0; v < marked.arrows.size(); ++v) {
                for (int u : marked.arrows.row(v)) {
                    focals.set(v, u);
                }
            }
            if (marked.any) {
                focalCount = focals.countSources();
            }
            sweep::warn(d.after, log);
        },
        workers);
    log.info("Focal sources added to result: %%i", focalCount);
}

std::vector<SingleMapDetector::ScoredLoop> SingleMapDetector::collectLoops(const Graph& gr) const {
    std::vector<ScoredLoop> found;
    if (gr.getEdgeCount() > 2) {
        forEachCycle(gr, truncToInt(minSize), truncToInt(maxSize), bfsStarts(gr),
                     [&](const int* arr, int size, float length) {
                         if (std::optional<ScoredLoop> c = scoreLoop(arr, size, length, gr)) {
                             found.push_back(std::move(*c));
                         }
                     });
    }
    return found;
}

void SingleMapDetector::searchGraph(const Graph& gr) {
    for (const ScoredLoop& candidate : collectLoops(gr)) {
        storeLoop(candidate);
    }
}

void SingleMapDetector::finishLoopSearch() {
    clusterAcceptedLoops(truncToInt(coreSepSquared));
    log.info("Loops added to result: %%i", loopCount);
    log.debug("Min loop variance: %%f", minVar);
}

std::optional<SingleMapDetector::SearchGraphs> SingleMapDetector::findLoopsAll(const Parameters& p,
                                                                               int workers) {
    const int n = count;
    log.stage("Finding cycles with aop %%i for entire parameter space", n);
    const int cvmaxCount = sweep::iterationsWithin(p.cvmaxIterations, std::size(p.cvmaxs));
    const int cvminCount = sweep::iterationsWithin(p.cvminIterations, std::size(p.cvmins));
    // The sweep, laid out first: its distances, and per combination its settings and the stalls
    // of the sweep that follow it (those before the first combination are kept apart).
    struct Combination {
        std::size_t distance;
        float jump;
        float cvmin;
        float cvmax;
        sweep::Stalls after;
    };
    std::vector<float> distances;
    std::vector<Combination> combinations;
    sweep::Stalls leading;
    const auto stallsNow = [&]() -> sweep::Stalls& {
        return combinations.empty() ? leading : combinations.back().after;
    };
    for (float dist = p.minDistance; p.maxDistance >= dist;) {
        distances.push_back(dist);
        for (int i = 0; i < cvmaxCount; ++i) {
            for (int j = 0; j < cvminCount; ++j) {
                for (float jump = p.minJump; p.maxJump >= jump;) {
                    combinations.push_back(
                        Combination{distances.size() - 1, jump, p.cvmins[j], p.cvmaxs[i], {}});
                    if (!sweep::tryAdvance(jump, p.deltaJump, stallsNow())) {
                        break;
                    }
                }
            }
        }
        if (!sweep::tryAdvance(dist, p.deltaDistance, stallsNow())) {
            break;
        }
    }
    sweep::warn(leading, log);
    // One neighbour graph per distance, shared by its combinations.
    std::vector<Graph> neighbours;
    neighbours.reserve(distances.size());
    for (std::size_t d = 0; d < distances.size(); ++d) {
        neighbours.emplace_back(0);
    }
    forEachInOrder(
        static_cast<std::int64_t>(distances.size()),
        [&](std::int64_t d) {
            return graph::createNeighboursGraph(points.coords, n,
                                                distances[static_cast<std::size_t>(d)]);
        },
        [&](std::int64_t d, Graph nb) { neighbours[static_cast<std::size_t>(d)] = std::move(nb); },
        workers);
    // Every combination builds its front graph and collects its scored candidates on its own;
    // the candidates reach the store in sweep order. The last combination within the last
    // distance step keeps its graph for the graph files.
    struct Searched {
        Graph graph;
        std::vector<ScoredLoop> candidates;
    };
    std::optional<Graph> lastGraph;
    std::size_t lastDistance = 0;
    forEachInOrder(
        static_cast<std::int64_t>(combinations.size()),
        [&](std::int64_t k) {
            const Combination& c = combinations[static_cast<std::size_t>(k)];
            const float dist = distances[c.distance];
            Graph gr = graph::createFrontGraph(neighbours[c.distance], 0.0f, n, period, dist,
                                               c.jump, c.cvmin, c.cvmax, at, p);
            std::vector<ScoredLoop> candidates = collectLoops(gr);
            return Searched{std::move(gr), std::move(candidates)};
        },
        [&](std::int64_t k, Searched searched) {
            const Combination& c = combinations[static_cast<std::size_t>(k)];
            const float dist = distances[c.distance];
            log.stage("Finding loops for: dist %%f jump %%f cvmin %%f cvmax %%f", dist, c.jump,
                      c.cvmin, c.cvmax);
            if (dist + p.deltaDistance >= p.maxDistance) {
                lastGraph = std::move(searched.graph);
                lastDistance = c.distance;
            }
            for (const ScoredLoop& candidate : searched.candidates) {
                storeLoop(candidate);
            }
            sweep::warn(c.after, log);
        },
        workers);
    finishLoopSearch();
    if (!lastGraph) {
        return std::nullopt;
    }
    return SearchGraphs{std::move(*lastGraph), std::move(neighbours[lastDistance])};
}

SingleMapDetector::SearchGraphs SingleMapDetector::findLoopsSingle(const Parameters& p,
                                                                   const FixedSearch& search) {
    const int n = count;
    log.stage("Finding cycles with aop %%i for single fixed parameters", n);
    Graph nb = graph::createNeighboursGraph(points.coords, n, search.distance);
    log.stage("Finding loops for: dist %%f jump %%f cvmin %%f cvmax %%f", search.distance,
              search.jump, search.cvmin, search.cvmax);
    Graph gr =
        graph::createFrontGraph(nb, 0.0f, n, period, search.distance,
                                static_cast<float>(search.jump), search.cvmin, search.cvmax, at, p);
    searchGraph(gr);
    finishLoopSearch();
    return SearchGraphs{std::move(gr), std::move(nb)};
}

std::vector<float> SingleMapDetector::sweepDistances(float min, float max, float delta) {
    std::vector<float> distances;
    sweep::Stalls ignored;
    for (float dist = min; max >= dist;) {
        distances.push_back(dist);
        if (!sweep::tryAdvance(dist, delta, ignored)) {
            break;
        }
    }
    return distances;
}
