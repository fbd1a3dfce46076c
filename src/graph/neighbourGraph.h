#pragma once

#include "core/arrays.h"
#include "graph/graph.h"

#include <cstdint>

// The graph builders (this header, activationGraph.h, weightedGraph.h, seriesGraph.h) return new
// graphs that the caller owns. Arrays passed in are borrowed by the graphs that keep them
// (coordinates, activation times): they must outlive the returned graph. Arguments are not
// validated; `count` is the node count of the graph and of the arrays handed in, and a single
// map's `period` is at least 1.
//
// Stored distances: a neighbour graph stores the distance of every neighbour pair (both
// directions); the graphs built on it store the distances of the neighbour pairs they visit.
// Pairs that are not neighbours read as distance 0.
//
// Activation times are folded into the window of a reference time with checkData before they
// are compared: a pair's direction and velocities are judged on the folded times.
namespace graph {

// Edges both ways between every two of the first `count` points of `coord` (#P by 3) whose
// distance is at most `distance` (two points at the same place included), with the distance of
// each such pair; edgeCount is twice the number of pairs. The graph borrows `coord`.
Graph createNeighboursGraph(const Array2D<float>& coord, int count, float distance);
// As above, also borrowing one activation time per point.
Graph createNeighboursGraph(const Array2D<float>& coord, const float* at, int count,
                            float distance);
// As above, also borrowing the activation series of every point (#P by series length).
Graph createNeighboursGraph(const Array2D<float>& coord, const Array2D<float>& series, int count,
                            float distance);
// The number of edges createNeighboursGraph would give (twice the neighbour pairs), counted
// without building the graph: what its memory follows.
std::int64_t countNeighbourEdges(const Array2D<float>& coord, int count, float distance);
// The bytes the neighbour graph of `edges` edges over `count` nodes holds.
std::uint64_t neighbourGraphBytes(std::int64_t edges, int count);

// The graph keeps a pointer to `coord` (and `series`): a temporary would be gone before it.
Graph createNeighboursGraph(const Array2D<float>&& coord, int count, float distance) = delete;
Graph createNeighboursGraph(const Array2D<float>&& coord, const float* at, int count,
                            float distance) = delete;
Graph createNeighboursGraph(const Array2D<float>& coord, const Array2D<float>&& series, int count,
                            float distance) = delete;
Graph createNeighboursGraph(const Array2D<float>&& coord, const Array2D<float>& series, int count,
                            float distance) = delete;

} // namespace graph
