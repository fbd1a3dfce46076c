#pragma once

#include "graph/graph.h"
#include "log/log.h"
#include "settings/parameters.h"

// Weighted activation graphs of a single map, the graphs the mesh fields are built from: an
// edge's weight counts the velocity windows of the parameters that accept it. Built over a
// neighbour graph that carries the activation times (see neighbourGraph.h).
namespace graph {

// Adds to the weight of i -> j one for every combination of the first p.cvminIterationsWave
// lower and p.cvmaxIterationsWave upper velocity limits of `p` that accepts the pair: cv1 in the
// window and, when cv2 is in it too, cv1 > cv2.
void testCvRanges(Graph& graph, int i, int j, float cv1, float cv2, const Parameters& p);
// The weighted graph at reference time `time` over the neighbour pairs of `nb`, judged on
// nb's activation times. Logs its start and its edge count at DEBUG level.
Graph createWeightedGraph(const Graph& nb, int time, int count, int period, const Parameters& p,
                          const Log& log);
// The unweighted merge of the weighted graphs g1 (at t1) and g2 (at t2): an edge survives when
// its weight exceeds both `mergeWeight` and the weight of the opposite direction in the other
// graph. Logs the merge and both edge counts.
Graph mergeWeightedGraphs(const Graph& g1, const Graph& g2, const Graph& nb, int count, int t1,
                          int t2, int period, int mergeWeight, const Log& log);
// The merge of the weighted graphs at `time` and `time + p.maxJump`. No points.
Graph createWeightedFrontGraph(const Graph& nb, int time, int count, int period,
                               const Parameters& p, const Log& log);

} // namespace graph
