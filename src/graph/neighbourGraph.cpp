#include "graph/neighbourGraph.h"

#include "core/geometry.h"
#include "core/spatialGrid.h"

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
            const float d = i > j ? getEuclidianDistance(coord[i], coord[j])
                                  : getEuclidianDistance(coord[j], coord[i]);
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

Graph createNeighboursGraph(const Array2D<float>& coord, const float* at, int count, float distance) {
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

} // namespace graph
