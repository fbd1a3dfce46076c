#include "graph/neighbourGraph.h"

#include "core/geometry.h"
#include "core/spatialGrid.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace graph {

namespace {

// Fills `g` with the neighbour pairs of the first `count` points: every pair at most `distance`
// apart, found with the grid by the same distance and comparison a scan of all pairs makes.
void fillNeighbours(Graph& g, const Array2D<float>& coord, int count, float distance) {
    assert(count <= coord.rows());
    const SpatialGrid grid(coord, count, distance);
    std::vector<int> hits;
    for (int i = 0; i < count; ++i) {
        grid.withinRadius(coord[i], distance, true, hits);
        const int others = static_cast<int>(hits.size()) - 1;
        g.reserveRow(i, others, others);
        for (const int j : hits) {
            if (j == i) {
                continue;
            }
            // The pair's distance measured from the higher index, as the all-pairs scan does.
            const float d = i > j ? euclideanDistance(coord[i], coord[j])
                                  : euclideanDistance(coord[j], coord[i]);
            g.setDistance(i, j, d);
            g.setEdge(i, j);
        }
    }
}

} // namespace

Graph createNeighboursGraph(const Array2D<float>& coord, int count, float distance) {
    Graph g(count, &coord);
    fillNeighbours(g, coord, count, distance);
    return g;
}

Graph createNeighboursGraph(const Array2D<float>& coord, const float* at, int count,
                            float distance) {
    Graph g(count, &coord, at);
    fillNeighbours(g, coord, count, distance);
    return g;
}

Graph createNeighboursGraph(const Array2D<float>& coord, const Array2D<float>& ats, int count,
                            float distance) {
    Graph g(count, &coord, &ats);
    fillNeighbours(g, coord, count, distance);
    return g;
}

std::int64_t countNeighbourEdges(const Array2D<float>& coord, int count, float distance) {
    const SpatialGrid grid(coord, count, distance);
    std::int64_t edges = 0;
    for (int i = 0; i < count; ++i) {
        grid.visitWithinRadius(coord[i], distance, true, [&](int j) {
            edges += j != i ? 1 : 0;
            return true;
        });
    }
    return edges;
}

std::uint64_t neighbourGraphBytes(std::int64_t edges, int count) {
    // Every edge is one entry of its row of edges and one of its row of distances; every node
    // has two rows (and their vectors) of its own.
    const auto perEdge = static_cast<std::uint64_t>(sizeof(Graph::Edge) + sizeof(Graph::Distance));
    const auto perNode = static_cast<std::uint64_t>(2 * sizeof(std::vector<Graph::Edge>));
    return static_cast<std::uint64_t>(std::max<std::int64_t>(edges, 0)) * perEdge +
           static_cast<std::uint64_t>(std::max(count, 0)) * perNode;
}

} // namespace graph
