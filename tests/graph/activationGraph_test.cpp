#include "graph/activationGraph.h"
#include "graph/neighbourGraph.h"
#include "support/pointSets.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using testing_support::line;

const float kNan = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(CreateGraph, pairsOfNeighbours) {
    // Two neighbours `d` apart, cvmin 0.2, cvmax 2, period 200 unless a case says otherwise.
    struct Case {
        std::string name;
        float d;
        float lat0, lat1;
        float time;
        int period;
        float maxDeltaT;
        int forward, backward;
        float cvmin = 0.2f;
        float cvmax = 2.0f;
    };
    const std::vector<Case> cases = {
        {"activation 0 then 1", 2.0f, 10.0f, 12.0f, 0.0f, 200, 150.0f, 1, 0},
        {"same time, no direction", 2.0f, 10.0f, 10.0f, 0.0f, 200, 150.0f, 0, 0},
        {"pair at exactly maxDist", 10.0f, 0.0f, 10.0f, 0.0f, 200, 150.0f, 1, 0},
        {"pair beyond maxDist", 10.5f, 0.0f, 10.0f, 0.0f, 200, 150.0f, 0, 0},
        {"velocity exactly cvmin", 2.0f, 0.0f, 10.0f, 0.0f, 200, 150.0f, 1, 0},
        {"velocity exactly cvmax", 2.0f, 0.0f, 1.0f, 0.0f, 200, 150.0f, 1, 0},
        {"velocity above cvmax", 2.0f, 0.0f, 0.5f, 0.0f, 200, 150.0f, 0, 0},
        {"wrap-around pair at T = 0", 10.0f, 190.0f, 5.0f, 0.0f, 200, 150.0f, 0, 0},
        {"wrap-around pair at T = 40", 10.0f, 190.0f, 5.0f, 40.0f, 200, 150.0f, 1, 0},
        {"reference time is truncated", 10.0f, 190.0f, 5.0f, 5.9f, 200, 150.0f, 0, 0},
        {"delay beyond maxDeltaT both ways", 6.0f, 0.0f, 19.0f, 0.0f, 40, 15.0f, 0, 0},
        {"delay within a wider maxDeltaT", 6.0f, 0.0f, 19.0f, 0.0f, 40, 25.0f, 1, 0},
        {"a missing time gives no edge", 2.0f, kNan, 12.0f, 0.0f, 200, 150.0f, 0, 0},
        // Folded times running backwards pass the window only the way round, and then only
        // with a lower limit below the (negative) velocity.
        {"only the way round within maxDeltaT", 5.0f, 55.0f, 0.0f, 0.0f, 100, 160.0f, 1, 0, -1.0f,
         0.03f},
        {"the way round beyond maxDeltaT", 5.0f, 55.0f, 0.0f, 0.0f, 100, 150.0f, 0, 0, -1.0f,
         0.03f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Array2D<float> coord = line({0.0f, c.d});
        const Graph nb = graph::createNeighboursGraph(coord, 2, 100.0f);
        const std::vector<float> lat = {c.lat0, c.lat1};
        Parameters p;
        p.maxDeltaT = c.maxDeltaT;
        const Graph g =
            graph::createGraph(nb, c.time, 2, c.period, 10.0f, c.cvmin, c.cvmax, lat.data(), p);
        EXPECT_EQ(g.getEdge(0, 1), c.forward);
        EXPECT_EQ(g.getEdge(1, 0), c.backward);
        EXPECT_EQ(g.getEdgeCount(), c.forward + c.backward);
        // Every neighbour pair keeps its distance, edge or not.
        EXPECT_EQ(g.getDistance(0, 1), c.d);
        EXPECT_EQ(g.getDistance(1, 0), c.d);
        EXPECT_EQ(g.getCoords(), nullptr);
    }
}

TEST(FrontGraph, closesTheWrapAroundPair) {
    const Array2D<float> coord = line({0.0f, 10.0f});
    const Graph nb = graph::createNeighboursGraph(coord, 2, 10.0f);
    const std::vector<float> lat = {190.0f, 5.0f};
    const Parameters p;
    const Graph g =
        graph::createFrontGraph(nb, 0.0f, 2, 200, 10.0f, 40.0f, 0.2f, 2.0f, lat.data(), p);
    EXPECT_EQ(g.getEdge(0, 1), 1);
    EXPECT_EQ(g.getEdge(1, 0), 0);
    EXPECT_EQ(g.getEdgeCount(), 1);
    EXPECT_EQ(g.getDistance(0, 1), 10.0f);
    EXPECT_EQ(g.getCoords(), &coord);
}

TEST(MergeGraphs, nodesThatFoldAlikeGainTheSecondGraphsEdges) {
    struct Case {
        std::string name;
        float lat;
        bool gains;
    };
    const std::vector<Case> cases = {
        {"activation after t2", 100.0f, true},
        {"activation between t1 and t2", 20.0f, false},
        {"activation exactly at t2", 40.0f, true},
        {"time too early folds to -1 at both", -500.0f, true},
        {"missing time", kNan, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Node 0 has 0 -> 1 in g1 and 0 -> 2 (and a weighted 0 -> 3) in g2.
        Graph g1(4);
        g1.setDistance(0, 1, 1.0f);
        g1.setDistance(1, 0, 1.0f);
        g1.setDistance(0, 2, 2.0f);
        g1.setDistance(2, 0, 3.0f);
        g1.setEdge(0, 1);
        Graph g2(4);
        g2.setDistance(0, 2, 9.0f);
        g2.setEdge(0, 2);
        g2.setEdge(0, 0);
        g2.incrementEdge(0, 3);
        g2.incrementEdge(0, 3);
        g2.setEdge(1, 0);
        const std::vector<float> lat = {c.lat, 20.0f, 100.0f, 100.0f};
        const Graph g = graph::mergeGraphs(g1, g2, 4, 0.0f, 40.0f, 200, lat.data());
        EXPECT_EQ(g.getEdge(0, 1), 1);
        EXPECT_EQ(g.getEdge(0, 2), c.gains ? 1 : 0);
        EXPECT_EQ(g.getEdge(0, 3), 0) << "weighted entries are not edges of an activation graph";
        EXPECT_EQ(g.getEdge(1, 0), 0) << "node 1 activates between t1 and t2";
        EXPECT_EQ(g.getEdgeCount(), c.gains ? 2 : 1);
        EXPECT_EQ(g.getEdge(0, 0), 0) << "no edge from a node to itself";
        // Each pair takes g1's distance from the higher index's row; a gained edge then takes
        // g1's distance in its own direction.
        EXPECT_EQ(g.getDistance(0, 2), c.gains ? 2.0f : 3.0f);
        EXPECT_EQ(g.getDistance(2, 0), 3.0f);
    }
}
