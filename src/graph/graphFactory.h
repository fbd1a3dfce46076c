#pragma once

#include "core/arrays.h"
#include "graph/graph.h"
#include "input/points.h"
#include "settings/options.h"
#include "settings/parameters.h"

// Construction of the engine's graphs. Every function returns a new graph that the caller owns.
// Arrays passed in are borrowed by the graphs that keep them (coordinates, activation times):
// they must outlive the returned graph. Arguments are not validated; `aop` is the node count
// of the graph and arrays handed in, and a single map's `period` is at least 1.
//
// Stored distances: a neighbour graph stores the distance of every neighbour pair (both
// directions); the graphs built on it store the distances of the neighbour pairs they visit.
// Pairs that are not neighbours read as distance 0.
//
// Activation times are folded into the window of a reference time with checkData before they
// are compared: a pair's direction and velocities are judged on the folded times.
namespace graph {

// --- Neighbour graphs -------------------------------------------------------------------------

// Edges both ways between every two of the first `aop` points of `coord` whose distance is at
// most `distance` (two points at the same place included), with the distance of each such
// pair; edgeCount is twice the number of pairs. The graph borrows `coord`.
Graph createNeighboursGraph(const Array2D<float>& coord, int aop, float distance);
// As above, also borrowing one activation time per point.
Graph createNeighboursGraph(const Array2D<float>& coord, const float* at, int aop, float distance);
// As above, also borrowing the activation series of every point.
Graph createNeighboursGraph(const Array2D<float>& coord, const Array2D<float>& ats, int aop,
                            float distance);
// The graph keeps a pointer to `coord` (and `ats`): a temporary would be gone before it.
Graph createNeighboursGraph(const Array2D<float>&& coord, int aop, float distance) = delete;
Graph createNeighboursGraph(const Array2D<float>&& coord, const float* at, int aop,
                            float distance) = delete;
Graph createNeighboursGraph(const Array2D<float>& coord, const Array2D<float>&& ats, int aop,
                            float distance) = delete;
Graph createNeighboursGraph(const Array2D<float>&& coord, const Array2D<float>& ats, int aop,
                            float distance) = delete;

// --- Spherical reduction ----------------------------------------------------------------------

// Thins a single map: in input order, a point is dropped when a point retained before it lies
// closer than `distance` in space and closer than `time` in activation time (both strict); a
// missing activation time never matches. Returns a graph without edges over the retained
// points that owns copies of their coordinates and activation times (see Graph). An empty map
// gives one node at (-1, -1, -1) with the time -1.
Graph sphericalReduction(const NodeListReg& g, float time, float distance);

// --- Activation graphs of a single map --------------------------------------------------------

// The activation graph at reference time `time` (truncated toward zero): an edge i -> j for a
// neighbour pair of `nb` (edge value 1) when j activates after i, sooner after i than i after
// j, within `p.maxDeltaT`, at most `maxDist` apart, with a velocity in [cvmin, cvmax] that beats
// the velocity the opposite way round the cycle if that one is in the window too. Stores the
// distance of every neighbour pair visited; no points.
Graph createGraph(const Graph& nb, float time, int aop, int period, float maxDist, float cvmin,
                  float cvmax, const float* lat, const Parameters& p);
// Merges the activation graphs g1 (built at t1) and g2 (at t2 > t1): all edges of value 1 of
// g1, plus the edges of value 1 of g2 from every node whose folded activation time is the same
// at t1 and at t2. Distances are g1's. No points.
Graph mergeGraphs(const Graph& g1, const Graph& g2, int aop, float t1, float t2, int period,
                  const float* lat);
// The merge of the activation graphs at `time` and `time + jump`, with nb's coordinates.
Graph createFrontGraph(const Graph& nb, float time, int aop, int period, float maxDist, float jump,
                       float cvmin, float cvmax, const float* lat, const Parameters& p);

// --- Weighted graphs of a single map ----------------------------------------------------------

// Adds to the weight of i -> j one for every combination of the first p.cvminIterationsWave
// lower and p.cvmaxIterationsWave upper velocity limits of `p` that accepts the pair: cv1 in the
// window and, when cv2 is in it too, cv1 > cv2.
void testCvRanges(Graph& graph, int i, int j, float cv1, float cv2, const Parameters& p);
// The weighted graph at reference time `time` over the neighbour pairs of `nb`, judged on
// nb's activation times. Logs its start and its edge count at DEBUG level.
Graph createWeightedGraph(const Graph& nb, int time, int aop, int period, const Parameters& p);
// The unweighted merge of the weighted graphs g1 (at t1) and g2 (at t2): an edge survives when
// its weight exceeds both `mergeWeight` and the weight of the opposite direction in the other
// graph. Logs the merge and both edge counts.
Graph mergeWeightedGraphs(const Graph& g1, const Graph& g2, const Graph& nb, int aop, int t1,
                          int t2, int period, int mergeWeight);
// The merge of the weighted graphs at o.time and o.time + p.maxJump. No points.
Graph createWeightedFrontGraph(const Graph& nb, const Options& o, const Parameters& p);

// --- Activation graphs of a time series -------------------------------------------------------

// The activation graph of the window starting at `time`, from the per-point pair of next
// activations `relevantTime` (o.aop rows of 2) and the velocity window and distance limit of
// `o`. Stores the distance of every neighbour pair visited; no points.
Graph createGraphIrr(const Graph& nb, int time, const Array2D<float>& relevantTime,
                     const Options& o);
// mergeGraphs for a time series: nodes whose next activation after time0 is also the next one
// after time1 add their edges of graph_t1.
Graph mergeGraphsIrr(const Graph& graph_t0, const Graph& graph_t1, int aop, int time0, int time1,
                     const Array2D<float>& relevantTime);
// The merge of the time-series activation graphs at `time` and `time + o.jump`, with nb's
// coordinates.
Graph createFrontGraphIrr(const Graph& nb, int time, const Array2D<float>& relevantTime,
                          const Options& o);

} // namespace graph
