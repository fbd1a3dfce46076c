#include "graph/activationGraph.h"

#include "graph/graphBuilding.h"

namespace graph {

using namespace building;

Graph createGraph(const Graph& nb, float time, int count, int period, float maxDist, float cvmin,
                  float cvmax, const float* lat, const Parameters& p) {
    return singleMapGraph(
        nb, truncToInt(time), count, period, lat,
        [&](Graph& g, int i, int j, float d, float forward, float around) {
            if (!(d <= maxDist)) {
                return;
            }
            // The delay from i to j, or from j round to i's next activation, within maxDeltaT.
            if (!((0.0f < forward && forward < p.maxDeltaT) || around < p.maxDeltaT)) {
                return;
            }
            const float cv1 = d / forward;
            if (!inWindow(cv1, cvmin, cvmax)) {
                return;
            }
            // The velocity the opposite direction would need; i -> j must beat it.
            const float cv2 = d / around;
            if (!inWindow(cv2, cvmin, cvmax) || cv1 > cv2) {
                g.setEdge(i, j);
            }
        });
}

Graph mergeGraphs(const Graph& g1, const Graph& g2, int count, float t1, float t2, int period,
                  const float* lat) {
    const int time1 = truncToInt(t1);
    const int time2 = truncToInt(t2);
    return mergeActivationGraphs(g1, g2, count, [&](int i) {
        return sameFold(checkData(lat[i], time1, period), checkData(lat[i], time2, period));
    });
}

Graph createFrontGraph(const Graph& nb, float time, int count, int period, float maxDist,
                       float jump, float cvmin, float cvmax, const float* lat,
                       const Parameters& p) {
    const float time2 = time + jump;
    Graph g1 = createGraph(nb, time, count, period, maxDist, cvmin, cvmax, lat, p);
    const Graph g2 = createGraph(nb, time2, count, period, maxDist, cvmin, cvmax, lat, p);
    // mergeGraphs(g1, g2, ...) built in place of g1: an activation graph has only edges of value
    // 1 and symmetric distances, so the merge's first step reproduces g1 exactly and only the
    // second step's edges remain to be added. This saves a third graph per parameter set.
    const int t1 = truncToInt(time);
    const int t2 = truncToInt(time2);
    std::vector<int> targets;
    for (int i = 0; i < count; ++i) {
        if (sameFold(checkData(lat[i], t1, period), checkData(lat[i], t2, period))) {
            addSecondEdges(g1, g1, g2, count, i, targets);
        }
    }
    g1.setCoord(nb.getCoords());
    return g1;
}

} // namespace graph
