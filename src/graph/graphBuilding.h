#pragma once

#include "core/activationTime.h"
#include "core/numeric.h"
#include "graph/graph.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <vector>

// The steps that the activation-graph builders share: the scan over the neighbour pairs of a
// neighbour graph, the distances and second-graph edges of a merge. Not an interface of its own:
// the builders' headers are.
namespace graph::building {

// Rows of `g` that a function over `count` nodes reads: never beyond either size.
inline int rowsToRead(const Graph& g, int count) {
    return std::max(0, std::min(count, g.getSize()));
}

// Visits, for i = 0..count-1 and ascending j, every neighbour pair of `nb` (edge value 1, j != i,
// j below count) with its neighbour distance d, after storing d in both directions of `g`, as
// the activation graphs do for every pair they judge.
template <typename Visit>
inline void forEachNeighbourPair(const Graph& nb, int count, Graph& g, Visit visit) {
    const int rows = rowsToRead(nb, count);
    // Row j takes its entry (j, i) in ascending i: one cursor per row keeps that linear.
    std::vector<std::size_t> cursor(static_cast<std::size_t>(std::max(count, 0)), 0);
    // Every row at its size before any is filled: row j takes entries before its own turn, and
    // a row that grew step by step would go back to the allocator, shared by the threads that
    // build their graphs side by side, at every step.
    for (int i = 0; i < rows; ++i) {
        g.reserveRow(i, static_cast<int>(nb.edgeRow(i).size()), 0);
    }
    for (int i = 0; i < rows; ++i) {
        const auto edges = nb.edgeRow(i);
        const auto dists = nb.distanceRow(i);
        std::size_t own = 0;
        auto d = dists.begin();
        for (const Graph::Edge& e : edges) {
            const int j = e.target;
            if (e.weight != 1 || j == i || j >= count) {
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
inline void copyMergedDistances(const Graph& g1, int count, Graph& g) {
    const int rows = rowsToRead(g1, count);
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

// Edges of value 1 of `from`, node i, targets below count and not i itself.
inline void unitTargets(const Graph& from, int i, int count, std::vector<int>& out) {
    out.clear();
    for (const Graph::Edge& e : from.edgeRow(i)) {
        if (e.weight == 1 && e.target != i && e.target < count) {
            out.push_back(e.target);
        }
    }
}

// The second step of both activation-graph merges: node i, whose folded time is the same at
// both reference times, gains its edges of value 1 in g2, with g1's distances. `g` may be g1
// itself.
inline void addSecondEdges(Graph& g, const Graph& g1, const Graph& g2, int count, int i,
                           std::vector<int>& targets) {
    if (i >= g2.getSize()) {
        return;
    }
    unitTargets(g2, i, count, targets);
    g.setEdges(i, targets);
    for (const int a : targets) {
        g.setDistance(i, a, i < g1.getSize() ? g1.getDistance(i, a) : 0.0f);
    }
}

// The merge of two activation graphs: every edge of value 1 of g1, then, for every node i with
// `eligible(i)`, its edges of value 1 of g2 (with g1's distances).
template <typename Eligible>
inline Graph mergeActivationGraphs(const Graph& g1, const Graph& g2, int count, Eligible eligible) {
    Graph g(count);
    copyMergedDistances(g1, count, g);
    std::vector<int> targets;
    const int rows1 = rowsToRead(g1, count);
    for (int i = 0; i < rows1; ++i) {
        targets.clear();
        for (const Graph::Edge& e : g1.edgeRow(i)) {
            if (e.weight == 1 && e.target < count) {
                targets.push_back(e.target);
            }
        }
        g.setEdges(i, targets);
    }
    for (int i = 0; i < count; ++i) {
        if (eligible(i)) {
            addSecondEdges(g, g1, g2, count, i, targets);
        }
    }
    return g;
}

// An int sum without overflow: clamped to the int range.
inline int addClamped(int a, int b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<int>(std::clamp<std::int64_t>(sum, INT_MIN, INT_MAX));
}

// True if a node folds to the same number at both reference times.
inline bool sameFold(float a1, float a2) {
    return a1 == a2;
}

inline bool inWindow(float cv, float cvmin, float cvmax) {
    return cvmin <= cv && cv <= cvmax;
}

// The activation graph over single-map times, shared by createGraph and the weighted graph;
// `accept(g, i, j, d, cv1, cv2)` decides on a pair whose direction test passed.
template <typename Accept>
inline Graph singleMapGraph(const Graph& nb, int time, int count, int period, const float* lat,
                            Accept accept) {
    assert(lat != nullptr || count <= 0);
    Graph g(count);
    std::vector<float> folded(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        folded[static_cast<std::size_t>(i)] = checkData(lat[i], time, period);
    }
    forEachNeighbourPair(nb, count, g, [&](int i, int j, float d) {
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

} // namespace graph::building
