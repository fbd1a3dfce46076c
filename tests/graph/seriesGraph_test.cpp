#include "graph/neighbourGraph.h"
#include "graph/seriesGraph.h"
#include "support/pointSets.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing_support::line;

} // namespace

TEST(SeriesGraph, pairsOfTimeSeriesNeighbours) {
    struct Case {
        int time;
        int forward, backward;
    };
    // Rows (110, 410) and (115, 415), 5 apart, maxDist 10, cvmin 0.2, cvmax 2. At 115 the next
    // activations are 410 and 415, and the way back from 415 to 410 has a negative velocity.
    const std::vector<Case> cases = {{100, 1, 0}, {112, 0, 0}, {109, 1, 0}, {115, 1, 0}};
    const Array2D<float> coord = line({0.0f, 5.0f});
    Array2D<float> relevant(2, 2, 0.0f);
    relevant[0][0] = 110.0f;
    relevant[0][1] = 410.0f;
    relevant[1][0] = 115.0f;
    relevant[1][1] = 415.0f;
    const Graph nb = graph::createNeighboursGraph(coord, relevant, 2, 10.0f);
    const graph::SeriesEdgeLimits limits{10.0f, 0.2f, 2.0f, 40};
    for (const Case& c : cases) {
        SCOPED_TRACE("time " + std::to_string(c.time));
        const Graph g = graph::createSeriesGraph(nb, c.time, 2, relevant, limits);
        EXPECT_EQ(g.getEdge(0, 1), c.forward);
        EXPECT_EQ(g.getEdge(1, 0), c.backward);
        EXPECT_EQ(g.getDistance(1, 0), 5.0f);
    }
    // The front graph of the window at 100 with jump 40: node 0's next activation after 140 is
    // 410, not 110, so it keeps only its own edge; the result has the neighbours' coordinates.
    const Graph front = graph::createSeriesFrontGraph(nb, 100, 2, relevant, limits);
    EXPECT_EQ(front.getEdge(0, 1), 1);
    EXPECT_EQ(front.getEdge(1, 0), 0);
    EXPECT_EQ(front.getCoords(), &coord);
}

TEST(SeriesGraph, nodesWhoseNextActivationStaysGainTheLaterEdges) {
    Array2D<float> relevant(2, 2, 0.0f);
    relevant[0][0] = 150.0f; // after both 100 and 140
    relevant[0][1] = 450.0f;
    relevant[1][0] = 120.0f; // after 100 only
    relevant[1][1] = 420.0f;
    Graph g0(2);
    g0.setDistance(0, 1, 3.0f);
    g0.setDistance(1, 0, 3.0f);
    Graph g1(2);
    g1.setEdge(0, 1);
    g1.setEdge(1, 0);
    const Graph g = graph::mergeSeriesGraphs(g0, g1, 2, 100, 140, relevant);
    EXPECT_EQ(g.getEdge(0, 1), 1);
    EXPECT_EQ(g.getEdge(1, 0), 0);
    EXPECT_EQ(g.getDistance(0, 1), 3.0f);
    EXPECT_EQ(g.getEdgeCount(), 1);
}
