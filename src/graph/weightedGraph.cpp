#include "graph/weightedGraph.h"

#include "graph/graphBuilding.h"

#include <iterator>

namespace graph {

using namespace building;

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

Graph createWeightedGraph(const Graph& nb, int time, int count, int period, const Parameters& p,
                          const Log& log) {
    log.debug("Creating weighted graph at time %%i, aop %%i, period %%i", time, count, period);
    Graph g = singleMapGraph(nb, time, count, period, nb.getLat(),
                             [&](Graph& out, int i, int j, float d, float forward, float around) {
                                 testCvRanges(out, i, j, d / forward, d / around, p);
                             });
    log.debug("Weighted graph edges set: %%i", g.getEdgeCount());
    return g;
}

Graph mergeWeightedGraphs(const Graph& g1, const Graph& g2, const Graph& nb, int count, int t1,
                          int t2, int period, int mergeWeight, const Log& log) {
    log.info("Merging weighted graphs at t = %%i and %%i", t1, t2);
    Graph g(count);
    copyMergedDistances(g1, count, g);
    // An edge needs a weight above both mergeWeight and the opposite direction's weight in the
    // other graph. Weights are never negative, so only existing edges can pass.
    const auto opposite = [](const Graph& other, int from, int to) {
        return from < other.getSize() ? other.getEdge(from, to) : 0;
    };
    std::vector<int> targets;
    const int rows1 = rowsToRead(g1, count);
    for (int i = 0; i < rows1; ++i) {
        targets.clear();
        for (const Graph::Edge& e : g1.edgeRow(i)) {
            if (e.target < count && e.weight > std::max(opposite(g2, e.target, i), mergeWeight)) {
                targets.push_back(e.target);
            }
        }
        g.setEdges(i, targets);
    }
    log.debug("Initial edges set: %%i", g.getEdgeCount());
    const int rows2 = rowsToRead(g2, count);
    for (int i = 0; i < rows2; ++i) {
        if (!sameFold(checkData(nb.getLat(i), t1, period), checkData(nb.getLat(i), t2, period))) {
            continue;
        }
        targets.clear();
        for (const Graph::Edge& e : g2.edgeRow(i)) {
            if (e.target != i && e.target < count &&
                e.weight > std::max(opposite(g1, e.target, i), mergeWeight)) {
                targets.push_back(e.target);
            }
        }
        g.setEdges(i, targets);
        for (const int a : targets) {
            g.setDistance(i, a, i < g1.getSize() ? g1.getDistance(i, a) : 0.0f);
        }
    }
    log.debug("Final edges set: %%i", g.getEdgeCount());
    return g;
}

Graph createWeightedFrontGraph(const Graph& nb, int time, int count, int period,
                               const Parameters& p, const Log& log) {
    const int t2 = truncToInt(static_cast<float>(time) + p.maxJump);
    const Graph g1 = createWeightedGraph(nb, time, count, period, p, log);
    const Graph g2 = createWeightedGraph(nb, t2, count, period, p, log);
    return mergeWeightedGraphs(g1, g2, nb, count, time, t2, period, p.mergeWeight, log);
}

} // namespace graph
