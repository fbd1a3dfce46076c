#pragma once

#include "core/arrays.h"
#include "graph/graph.h"

// Activation graphs of one window of a time series, built over a neighbour graph (see
// neighbourGraph.h for what the builders borrow and store). `next` holds, per node, its first
// two activations after the window start (#P by 2, as selectAT gives them).
namespace graph {

// The limits of a window's activation edges.
struct SeriesEdgeLimits {
    float maxDistance; // mm
    float cvmin;       // mm/ms
    float cvmax;       // mm/ms
    int jump;          // ms between the two merged graphs
};

// The activation graph of the window starting at `time` over the first `count` nodes: an edge
// i -> j for a neighbour pair at most `limits.maxDistance` apart whose velocity lies in the
// window and beats the velocity of the way back when that one is in the window too. Stores the
// distance of every neighbour pair visited; no points.
Graph createSeriesGraph(const Graph& nb, int time, int count, const Array2D<float>& next,
                        const SeriesEdgeLimits& limits);
// mergeGraphs for a time series: nodes whose next activation after time0 is also the next one
// after time1 add their edges of graph1.
Graph mergeSeriesGraphs(const Graph& graph0, const Graph& graph1, int count, int time0, int time1,
                        const Array2D<float>& next);
// The merge of the activation graphs at `time` and `time + limits.jump`, with nb's coordinates.
Graph createSeriesFrontGraph(const Graph& nb, int time, int count, const Array2D<float>& next,
                             const SeriesEdgeLimits& limits);

} // namespace graph
