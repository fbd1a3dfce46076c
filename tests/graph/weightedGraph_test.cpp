#include "graph/neighbourGraph.h"
#include "graph/weightedGraph.h"
#include "support/pointSets.h"
#include "support/testSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using testing_support::line;

using testing_support::CapturedLog;

const float kNan = std::numeric_limits<float>::quiet_NaN();

// Parameters with the velocity windows of the weighted-graph examples: lower limits 0.2, 0.4
// and upper limits 1.0, 2.0.
Parameters twoByTwo() {
    Parameters p;
    p.cvminIterationsWave = 2;
    p.cvmaxIterationsWave = 2;
    p.cvminsWave[0] = 0.2f;
    p.cvminsWave[1] = 0.4f;
    p.cvmaxsWave[0] = 1.0f;
    p.cvmaxsWave[1] = 2.0f;
    return p;
}

} // namespace

TEST(TestCvRanges, countsTheWindowsThatAcceptAPair) {
    struct Case {
        float cv1, cv2;
        int weight;
    };
    const std::vector<Case> cases = {
        {0.3f, 0.01f, 2}, {0.5f, 0.01f, 4}, {1.5f, 1.2f, 2},  {1.2f, 1.5f, 0},
        {kNan, 0.01f, 0}, {0.5f, kNan, 4},  {0.4f, 0.01f, 4}, {2.5f, 0.01f, 0},
    };
    const Parameters p = twoByTwo();
    for (const Case& c : cases) {
        SCOPED_TRACE("cv1 " + std::to_string(c.cv1) + " cv2 " + std::to_string(c.cv2));
        Graph g(2);
        graph::testCvRanges(g, 0, 1, c.cv1, c.cv2, p);
        EXPECT_EQ(g.getEdge(0, 1), c.weight);
        EXPECT_EQ(g.getEdgeCount(), c.weight > 0 ? 1 : 0);
        EXPECT_EQ(g.getEdge(1, 0), 0);
    }
}

TEST(MergeWeightedGraphs, keepsEdgesAboveMergeWeightAndTheOppositeDirection) {
    struct Case {
        std::string name;
        int forward;  // g1 weight of 0 -> 1
        int opposite; // g2 weight of 1 -> 0
        int kept;
    };
    const std::vector<Case> cases = {
        {"5 against 4", 5, 4, 1},
        {"5 against 5", 5, 5, 0},
        {"4 against nothing", 4, 0, 0},
        {"7 against 6", 7, 6, 1},
    };
    const Array2D<float> coord = line({0.0f, 1.0f});
    // Node 0 activates between the two reference times: no second-graph edges for it.
    const std::vector<float> lat = {20.0f, 20.0f};
    const Graph nb = graph::createNeighboursGraph(coord, lat.data(), 2, 5.0f);
    CapturedLog quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graph g1(2);
        Graph g2(2);
        g1.setDistance(0, 1, 1.0f);
        g1.setDistance(1, 0, 1.0f);
        for (int k = 0; k < c.forward; ++k) {
            g1.incrementEdge(0, 1);
        }
        for (int k = 0; k < c.opposite; ++k) {
            g2.incrementEdge(1, 0);
        }
        const Graph g = graph::mergeWeightedGraphs(g1, g2, nb, 2, 0, 60, 200, 4, quiet.log());
        EXPECT_EQ(g.getEdge(0, 1), c.kept);
        EXPECT_EQ(g.getEdge(1, 0), 0);
        EXPECT_EQ(g.getEdgeCount(), c.kept);
        EXPECT_EQ(g.getDistance(1, 0), 1.0f);
    }
}

TEST(MergeWeightedGraphs, secondGraphEdgesOfLateNodesBecomeUnitEdges) {
    const Array2D<float> coord = line({0.0f, 1.0f, 2.0f});
    // Node 0 folds to 100 at both reference times; node 1 does not.
    const std::vector<float> lat = {100.0f, 20.0f, 100.0f};
    const Graph nb = graph::createNeighboursGraph(coord, lat.data(), 3, 5.0f);
    CapturedLog quiet;
    Graph g1(3);
    Graph g2(3);
    g1.setDistance(0, 2, 2.0f);
    g1.setDistance(2, 0, 3.0f);
    for (int k = 0; k < 6; ++k) {
        g2.incrementEdge(0, 2); // beats g1's 2 -> 0 of weight 5
        g2.incrementEdge(1, 0); // node 1 is not eligible
        g2.incrementEdge(0, 0); // never an edge from a node to itself
    }
    for (int k = 0; k < 5; ++k) {
        g1.incrementEdge(2, 0);
    }
    const Graph g = graph::mergeWeightedGraphs(g1, g2, nb, 3, 0, 60, 200, 4, quiet.log());
    EXPECT_EQ(g.getEdge(0, 2), 1);
    EXPECT_EQ(g.getEdge(1, 0), 0);
    EXPECT_EQ(g.getEdge(2, 0), 0) << "g1's weight 5 does not beat g2's 6 the other way";
    EXPECT_EQ(g.getEdge(0, 0), 0);
    EXPECT_EQ(g.getEdgeCount(), 1);
    EXPECT_EQ(g.getDistance(0, 2), 2.0f) << "the kept edge takes g1's distance in its direction";
    EXPECT_EQ(g.getDistance(2, 0), 3.0f);
}

TEST(WeightedFrontGraph, logsEachStepAndHasOnlyUnitEdges) {
    // A rotor of six points 15 apart round a circle, activating in turn: each step runs at 0.45,
    // inside 12 of the 15 velocity windows.
    Array2D<float> coord(6, 3, 0.0f);
    std::vector<float> lat(6);
    for (int k = 0; k < 6; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / 6.0;
        coord[k][0] = static_cast<float>(15.0 * std::cos(angle));
        coord[k][1] = static_cast<float>(15.0 * std::sin(angle));
        lat[static_cast<std::size_t>(k)] = 200.0f * static_cast<float>(k) / 6.0f;
    }
    const Graph nb = graph::createNeighboursGraph(coord, lat.data(), 6, 15.5f);
    const Parameters p;

    CapturedLog captured;
    const Graph g = graph::createWeightedFrontGraph(nb, 0, 6, 200, p, captured.log());
    const std::string out = captured.text();

    CapturedLog quiet;
    const Graph g1 = graph::createWeightedGraph(nb, 0, 6, 200, p, quiet.log());
    const Graph g2 = graph::createWeightedGraph(nb, 60, 6, 200, p, quiet.log());
    EXPECT_EQ(g1.getEdge(0, 1), 12);
    EXPECT_EQ(g2.getEdge(5, 0), 12);
    const std::string expected = "[DEBUG] Creating weighted graph at time 0, aop 6, period 200\n"
                                 "[DEBUG] Weighted graph edges set: " +
                                 std::to_string(g1.getEdgeCount()) +
                                 "\n"
                                 "[DEBUG] Creating weighted graph at time 60, aop 6, period 200\n"
                                 "[DEBUG] Weighted graph edges set: " +
                                 std::to_string(g2.getEdgeCount()) +
                                 "\n"
                                 "[INFO] Merging weighted graphs at t = 0 and 60\n"
                                 "[DEBUG] Initial edges set: 5\n"
                                 "[DEBUG] Final edges set: 6\n";
    EXPECT_EQ(out, expected);
    // Activation runs k -> k+1 round the circle; the edge 5 -> 0 crosses the window start and
    // comes from the second graph.
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE("node " + std::to_string(k));
        EXPECT_EQ(g.getEdge(k, (k + 1) % 6), 1);
        EXPECT_EQ(g.getEdge((k + 1) % 6, k), 0);
        EXPECT_EQ(g.getAllNeighbours(k), std::vector<int>{(k + 1) % 6});
    }
    EXPECT_EQ(g.getCoords(), nullptr);
}
