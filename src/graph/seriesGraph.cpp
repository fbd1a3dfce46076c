#include "graph/seriesGraph.h"

#include "graph/graphBuilding.h"

namespace graph {

using namespace building;

Graph createSeriesGraph(const Graph& nb, int time, int count, const Array2D<float>& next,
                        const SeriesEdgeLimits& limits) {
    const int n = count;
    Graph g(n);
    std::vector<float> after(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        after[static_cast<std::size_t>(i)] = checkData(next[i], time);
    }
    forEachNeighbourPair(nb, n, g, [&](int i, int j, float d) {
        if (d > limits.maxDistance) {
            return;
        }
        const float ti = after[static_cast<std::size_t>(i)];
        const float tj = after[static_cast<std::size_t>(j)];
        const float cv1 = d / (tj - ti);
        if (!inWindow(cv1, limits.cvmin, limits.cvmax)) {
            return;
        }
        // The velocity of the way back from j to i's following activation.
        const float cv2 = d / (next[i][1] - tj);
        if (!inWindow(cv2, limits.cvmin, limits.cvmax) || cv1 > cv2) {
            g.setEdge(i, j);
        }
    });
    return g;
}

Graph mergeSeriesGraphs(const Graph& graph0, const Graph& graph1, int count, int time0, int time1,
                        const Array2D<float>& next) {
    return mergeActivationGraphs(graph0, graph1, count, [&](int i) {
        return sameFold(checkData(next[i], time0), checkData(next[i], time1));
    });
}

Graph createSeriesFrontGraph(const Graph& nb, int time, int count, const Array2D<float>& next,
                             const SeriesEdgeLimits& limits) {
    const int time1 = addClamped(time, limits.jump);
    Graph g0 = createSeriesGraph(nb, time, count, next, limits);
    const Graph g1 = createSeriesGraph(nb, time1, count, next, limits);
    // Merged in place of g0, as in createFrontGraph: the first step of the merge would rebuild
    // g0 as it is.
    std::vector<int> targets;
    for (int i = 0; i < count; ++i) {
        if (sameFold(checkData(next[i], time), checkData(next[i], time1))) {
            addSecondEdges(g0, g0, g1, count, i, targets);
        }
    }
    g0.setCoord(nb.getCoords());
    return g0;
}

} // namespace graph
