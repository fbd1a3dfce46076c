#pragma once

#include "graph/graph.h"
#include "settings/parameters.h"

// Activation graphs of a single map, built over a neighbour graph (see neighbourGraph.h for
// what the builders borrow and store). `lat` holds one activation time per node.
namespace graph {

// The activation graph at reference time `time` (truncated toward zero): an edge i -> j for a
// neighbour pair of `nb` (edge value 1) when j activates after i, sooner after i than i after
// j, within `p.maxDeltaT`, at most `maxDist` apart, with a velocity in [cvmin, cvmax] that beats
// the velocity the opposite way round the cycle if that one is in the window too. Stores the
// distance of every neighbour pair visited; no points.
Graph createGraph(const Graph& nb, float time, int count, int period, float maxDist, float cvmin,
                  float cvmax, const float* lat, const Parameters& p);
// Merges the activation graphs g1 (built at t1) and g2 (at t2 > t1): all edges of value 1 of
// g1, plus the edges of value 1 of g2 from every node whose folded activation time is the same
// at t1 and at t2. Distances are g1's. No points.
Graph mergeGraphs(const Graph& g1, const Graph& g2, int count, float t1, float t2, int period,
                  const float* lat);
// The merge of the activation graphs at `time` and `time + jump`, with nb's coordinates.
Graph createFrontGraph(const Graph& nb, float time, int count, int period, float maxDist,
                       float jump, float cvmin, float cvmax, const float* lat, const Parameters& p);

} // namespace graph
