#include "graph/graphFactory.h"

#include "core/activationTime.h"
#include "core/geometry.h"
#include "core/numeric.h"
#include "core/spatialGrid.h"
#include "log/log.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace graph {

namespace {

// Rows of `g` that a function over `aop` nodes reads: never beyond either size.
int rowsToRead(const Graph& g, int aop) {
    return std::max(0, std::min(aop, g.getSize()));
}

// Fills `g` with the neighbour pairs of the first `aop` points: every pair at most `distance`
// apart, found with the grid by the same distance and comparison a scan of all pairs makes.
void fillNeighbours(Graph& g, const Array2D<float>& coord, int aop, float distance) {
    assert(aop <= coord.rows());
    const SpatialGrid grid(coord, aop, distance);
    std::vector<int> hits;
    for (int i = 0; i < aop; ++i) {
        grid.withinRadius(coord[i], distance, true, hits);
        const int count = static_cast<int>(hits.size()) - 1;
        g.reserveRow(i, count, count);
        for (const int j : hits) {
            if (j == i) {
                continue;
            }
            // The pair's distance measured from the higher index, as the all-pairs scan does.
            const float d = i > j ? getEuclidianDistance(coord[i], coord[j])
                                  : getEuclidianDistance(coord[j], coord[i]);
            g.setDistance(i, j, d);
            g.setEdge(i, j);
        }
    }
}

// Visits, for i = 0..aop-1 and ascending j, every neighbour pair of `nb` (edge value 1, j != i,
// j below aop) with its neighbour distance d, after storing d in both directions of `g`, as
// the activation graphs do for every pair they judge.
template <typename Visit>
void forEachNeighbourPair(const Graph& nb, int aop, Graph& g, Visit visit) {
    const int rows = rowsToRead(nb, aop);
    // Row j takes its entry (j, i) in ascending i: one cursor per row keeps that linear.
    std::vector<std::size_t> cursor(static_cast<std::size_t>(std::max(aop, 0)), 0);
    for (int i = 0; i < rows; ++i) {
        const auto edges = nb.edgeRow(i);
        const auto dists = nb.distanceRow(i);
        g.reserveRow(i, static_cast<int>(edges.size()), 0);
        std::size_t own = 0;
        auto d = dists.begin();
        for (const Graph::Edge& e : edges) {
            const int j = e.target;
            if (e.weight != 1 || j == i || j >= aop) {
                continue;
            }
            while (d != dists.end() && d->target < j) {
                ++d;
            }
            const float distance = d != dists.end() && d->target == j ? d->value : 0.0f;
            g.setDistance(i, j, distance, own);
            g.setDistance(j, i, distance, cursor[static_cast<std::size_t>(j)]);
            visit(i, j, distance);
        }
    }
}

// The distances of a merge: for every i and j in ascending order, g1's distance (i, j) goes to
// both (i, j) and (j, i), so each pair ends with g1's value from the higher index's row.
void copyMergedDistances(const Graph& g1, int aop, Graph& g) {
    const int rows = rowsToRead(g1, aop);
    for (int i = 0; i < rows; ++i) {
        for (const Graph::Distance& d : g1.distanceRow(i)) {
            if (d.target > i) {
                break;
            }
            g.setDistance(i, d.target, d.value);
            if (d.target != i) {
                g.setDistance(d.target, i, d.value);
            }
        }
    }
}

// Edges of value 1 of `from`, node i, targets below aop and not i itself.
void unitTargets(const Graph& from, int i, int aop, std::vector<int>& out) {
    out.clear();
    for (const Graph::Edge& e : from.edgeRow(i)) {
        if (e.weight == 1 && e.target != i && e.target < aop) {
            out.push_back(e.target);
        }
    }
}

// The second step of both activation-graph merges: node i, whose folded time is the same at
// both reference times, gains its edges of value 1 in g2, with g1's distances. `g` may be g1
// itself.
void addSecondEdges(Graph& g, const Graph& g1, const Graph& g2, int aop, int i,
                    std::vector<int>& targets) {
    if (i >= g2.getSize()) {
        return;
    }
    unitTargets(g2, i, aop, targets);
    g.setEdges(i, targets);
    for (const int a : targets) {
        g.setDistance(i, a, i < g1.getSize() ? g1.getDistance(i, a) : 0.0f);
    }
}

// The merge of two activation graphs: every edge of value 1 of g1, then, for every node i with
// `eligible(i)`, its edges of value 1 of g2 (with g1's distances).
template <typename Eligible>
Graph mergeActivationGraphs(const Graph& g1, const Graph& g2, int aop, Eligible eligible) {
    Graph g(aop);
    copyMergedDistances(g1, aop, g);
    std::vector<int> targets;
    const int rows1 = rowsToRead(g1, aop);
    for (int i = 0; i < rows1; ++i) {
        targets.clear();
        for (const Graph::Edge& e : g1.edgeRow(i)) {
            if (e.weight == 1 && e.target < aop) {
                targets.push_back(e.target);
            }
        }
        g.setEdges(i, targets);
    }
    for (int i = 0; i < aop; ++i) {
        if (eligible(i)) {
            addSecondEdges(g, g1, g2, aop, i, targets);
        }
    }
    return g;
}

// An int sum without overflow: clamped to the int range.
int addClamped(int a, int b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<int>(std::clamp<std::int64_t>(sum, INT_MIN, INT_MAX));
}

// True if a node folds to the same number at both reference times.
bool sameFold(float a1, float a2) {
    return a1 == a2;
}

bool inWindow(float cv, float cvmin, float cvmax) {
    return cvmin <= cv && cv <= cvmax;
}

// The activation graph over single-map times, shared by createGraph and the weighted graph;
// `accept(g, i, j, d, cv1, cv2)` decides on a pair whose direction test passed.
template <typename Accept>
Graph singleMapGraph(const Graph& nb, int time, int aop, int period, const float* lat,
                     Accept accept) {
    assert(lat != nullptr || aop <= 0);
    Graph g(aop);
    std::vector<float> folded(static_cast<std::size_t>(std::max(aop, 0)));
    for (int i = 0; i < aop; ++i) {
        folded[static_cast<std::size_t>(i)] = checkData(lat[i], time, period);
    }
    forEachNeighbourPair(nb, aop, g, [&](int i, int j, float d) {
        const float ti = folded[static_cast<std::size_t>(i)];
        const float tj = folded[static_cast<std::size_t>(j)];
        // How long after i's activation j activates next, and how long after j's i does.
        const float dt3 = checkData(lat[j], truncToInt(ti), period) - ti;
        const float dt2 = checkData(lat[i], truncToInt(tj), period) - tj;
        if (!(dt3 > 0.0f && dt2 > dt3)) {
            return;
        }
        const float forward = tj - ti;
        const float around = (static_cast<float>(period) + ti) - tj;
        accept(g, i, j, d, forward, around);
    });
    return g;
}

} // namespace

// --- Neighbour graphs -------------------------------------------------------------------------

Graph createNeighboursGraph(const Array2D<float>& coord, int aop, float distance) {
    Graph g(aop, &coord);
    fillNeighbours(g, coord, aop, distance);
    return g;
}

Graph createNeighboursGraph(const Array2D<float>& coord, const float* at, int aop, float distance) {
    Graph g(aop, &coord, at);
    fillNeighbours(g, coord, aop, distance);
    return g;
}

Graph createNeighboursGraph(const Array2D<float>& coord, const Array2D<float>& ats, int aop,
                            float distance) {
    Graph g(aop, &coord, &ats);
    fillNeighbours(g, coord, aop, distance);
    return g;
}

// --- Spherical reduction ----------------------------------------------------------------------

Graph sphericalReduction(const NodeListReg& g, float time, float distance) {
    const int n = g.getSize();
    if (n <= 0) {
        return Graph(Array2D<float>(1, 3, -1.0f), std::vector<float>{-1.0f});
    }
    const Array2D<float>& coord = g.getCoords();
    const SpatialGrid grid(coord, n, distance);
    std::vector<char> retained(static_cast<std::size_t>(n), 0);
    retained[0] = 1;
    int kept = 1;
    std::vector<int> hits;
    for (int i = 1; i < n; ++i) {
        grid.withinRadius(coord[i], distance, false, hits);
        const float lat = g.getLat(i);
        bool close = false;
        for (const int j : hits) {
            if (j >= i) {
                break;
            }
            if (retained[static_cast<std::size_t>(j)] != 0 && std::fabs(lat - g.getLat(j)) < time) {
                close = true;
                break;
            }
        }
        if (!close) {
            retained[static_cast<std::size_t>(i)] = 1;
            ++kept;
        }
    }
    Array2D<float> keptCoord(kept, 3, 0.0f);
    std::vector<float> keptLat;
    keptLat.reserve(static_cast<std::size_t>(kept));
    for (int i = 0; i < n; ++i) {
        if (retained[static_cast<std::size_t>(i)] != 0) {
            const int r = static_cast<int>(keptLat.size());
            std::copy(coord[i], coord[i] + 3, keptCoord[r]);
            keptLat.push_back(g.getLat(i));
        }
    }
    return Graph(std::move(keptCoord), std::move(keptLat));
}

// --- Activation graphs of a single map --------------------------------------------------------

Graph createGraph(const Graph& nb, float time, int aop, int period, float maxDist, float cvmin,
                  float cvmax, const float* lat, const Parameters& p) {
    return singleMapGraph(
        nb, truncToInt(time), aop, period, lat,
        [&](Graph& g, int i, int j, float d, float forward, float around) {
            if (!(d <= maxDist)) {
                return;
            }
            // The delay from i to j, or from j round to i's next activation, within maxDeltaT.
            if (!((0.0f < forward && forward < p.maxDeltaT) || around < p.maxDeltaT)) {
                return;
            }
            const float cv1 = d / forward;
            if (!inWindow(cv1, cvmin, cvmax)) {
                return;
            }
            // The velocity the opposite direction would need; i -> j must beat it.
            const float cv2 = d / around;
            if (!inWindow(cv2, cvmin, cvmax) || cv1 > cv2) {
                g.setEdge(i, j);
            }
        });
}

Graph mergeGraphs(const Graph& g1, const Graph& g2, int aop, float t1, float t2, int period,
                  const float* lat) {
    const int time1 = truncToInt(t1);
    const int time2 = truncToInt(t2);
    return mergeActivationGraphs(g1, g2, aop, [&](int i) {
        return sameFold(checkData(lat[i], time1, period), checkData(lat[i], time2, period));
    });
}

Graph createFrontGraph(const Graph& nb, float time, int aop, int period, float maxDist, float jump,
                       float cvmin, float cvmax, const float* lat, const Parameters& p) {
    const float time2 = time + jump;
    Graph g1 = createGraph(nb, time, aop, period, maxDist, cvmin, cvmax, lat, p);
    const Graph g2 = createGraph(nb, time2, aop, period, maxDist, cvmin, cvmax, lat, p);
    // mergeGraphs(g1, g2, ...) built in place of g1: an activation graph has only edges of value
    // 1 and symmetric distances, so the merge's first step reproduces g1 exactly and only the
    // second step's edges remain to be added. This saves a third graph per parameter set.
    const int t1 = truncToInt(time);
    const int t2 = truncToInt(time2);
    std::vector<int> targets;
    for (int i = 0; i < aop; ++i) {
        if (sameFold(checkData(lat[i], t1, period), checkData(lat[i], t2, period))) {
            addSecondEdges(g1, g1, g2, aop, i, targets);
        }
    }
    g1.setCoord(nb.getCoords());
    return g1;
}

// --- Weighted graphs of a single map ----------------------------------------------------------

void testCvRanges(Graph& graph, int i, int j, float cv1, float cv2, const Parameters& p) {
    const int lowCount =
        std::clamp(p.cvminIterationsWave, 0, static_cast<int>(std::size(p.cvminsWave)));
    const int highCount =
        std::clamp(p.cvmaxIterationsWave, 0, static_cast<int>(std::size(p.cvmaxsWave)));
    for (int g = 0; g < lowCount; ++g) {
        const float cvmin = p.cvminsWave[g];
        for (int h = 0; h < highCount; ++h) {
            const float cvmax = p.cvmaxsWave[h];
            if (inWindow(cv1, cvmin, cvmax) && (!inWindow(cv2, cvmin, cvmax) || cv1 > cv2)) {
                graph.incrementEdge(i, j);
            }
        }
    }
}

Graph createWeightedGraph(const Graph& nb, int time, int aop, int period, const Parameters& p) {
    DEBUG("Creating weighted graph at time %%i, aop %%i, period %%i", time, aop, period);
    Graph g = singleMapGraph(nb, time, aop, period, nb.getLat(),
                             [&](Graph& out, int i, int j, float d, float forward, float around) {
                                 testCvRanges(out, i, j, d / forward, d / around, p);
                             });
    DEBUG("Weighted graph edges set: %%i", g.getEdgeCount());
    return g;
}

Graph mergeWeightedGraphs(const Graph& g1, const Graph& g2, const Graph& nb, int aop, int t1,
                          int t2, int period, int mergeWeight) {
    INFO("Merging weighted graphs at t = %%i and %%i", t1, t2);
    Graph g(aop);
    copyMergedDistances(g1, aop, g);
    // An edge needs a weight above both mergeWeight and the opposite direction's weight in the
    // other graph. Weights are never negative, so only existing edges can pass.
    const auto opposite = [](const Graph& other, int from, int to) {
        return from < other.getSize() ? other.getEdge(from, to) : 0;
    };
    std::vector<int> targets;
    const int rows1 = rowsToRead(g1, aop);
    for (int i = 0; i < rows1; ++i) {
        targets.clear();
        for (const Graph::Edge& e : g1.edgeRow(i)) {
            if (e.target < aop && e.weight > std::max(opposite(g2, e.target, i), mergeWeight)) {
                targets.push_back(e.target);
            }
        }
        g.setEdges(i, targets);
    }
    DEBUG("Initial edges set: %%i", g.getEdgeCount());
    const int rows2 = rowsToRead(g2, aop);
    for (int i = 0; i < rows2; ++i) {
        if (!sameFold(checkData(nb.getLat(i), t1, period), checkData(nb.getLat(i), t2, period))) {
            continue;
        }
        targets.clear();
        for (const Graph::Edge& e : g2.edgeRow(i)) {
            if (e.target != i && e.target < aop &&
                e.weight > std::max(opposite(g1, e.target, i), mergeWeight)) {
                targets.push_back(e.target);
            }
        }
        g.setEdges(i, targets);
        for (const int a : targets) {
            g.setDistance(i, a, i < g1.getSize() ? g1.getDistance(i, a) : 0.0f);
        }
    }
    DEBUG("Final edges set: %%i", g.getEdgeCount());
    return g;
}

Graph createWeightedFrontGraph(const Graph& nb, const Options& o, const Parameters& p) {
    const int t1 = o.time;
    const int t2 = truncToInt(static_cast<float>(t1) + p.maxJump);
    const Graph g1 = createWeightedGraph(nb, t1, o.aop, o.period, p);
    const Graph g2 = createWeightedGraph(nb, t2, o.aop, o.period, p);
    return mergeWeightedGraphs(g1, g2, nb, o.aop, t1, t2, o.period, p.mergeWeight);
}

// --- Activation graphs of a time series -------------------------------------------------------

Graph createGraphIrr(const Graph& nb, int time, const Array2D<float>& relevantTime,
                     const Options& o) {
    const int n = o.aop;
    Graph g(n);
    std::vector<float> next(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        next[static_cast<std::size_t>(i)] = checkData(relevantTime[i], time);
    }
    forEachNeighbourPair(nb, n, g, [&](int i, int j, float d) {
        if (d > o.maxDist) {
            return;
        }
        const float ti = next[static_cast<std::size_t>(i)];
        const float tj = next[static_cast<std::size_t>(j)];
        const float cv1 = d / (tj - ti);
        if (!inWindow(cv1, o.cvmin, o.cvmax)) {
            return;
        }
        // The velocity of the way back from j to i's following activation.
        const float cv2 = d / (relevantTime[i][1] - tj);
        if (!inWindow(cv2, o.cvmin, o.cvmax) || cv1 > cv2) {
            g.setEdge(i, j);
        }
    });
    return g;
}

Graph mergeGraphsIrr(const Graph& graph_t0, const Graph& graph_t1, int aop, int time0, int time1,
                     const Array2D<float>& relevantTime) {
    return mergeActivationGraphs(graph_t0, graph_t1, aop, [&](int i) {
        return sameFold(checkData(relevantTime[i], time0), checkData(relevantTime[i], time1));
    });
}

Graph createFrontGraphIrr(const Graph& nb, int time, const Array2D<float>& relevantTime,
                          const Options& o) {
    const int time1 = addClamped(time, o.jump);
    Graph g0 = createGraphIrr(nb, time, relevantTime, o);
    const Graph g1 = createGraphIrr(nb, time1, relevantTime, o);
    // Merged in place of g0, as in createFrontGraph: the first step of the merge would rebuild
    // g0 as it is.
    std::vector<int> targets;
    for (int i = 0; i < o.aop; ++i) {
        if (sameFold(checkData(relevantTime[i], time), checkData(relevantTime[i], time1))) {
            addSecondEdges(g0, g0, g1, o.aop, i, targets);
        }
    }
    g0.setCoord(nb.getCoords());
    return g0;
}

} // namespace graph
