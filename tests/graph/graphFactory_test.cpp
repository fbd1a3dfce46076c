#include "graph/graphFactory.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();

// Points along the x axis at the given positions.
Array2D<float> line(const std::vector<float>& xs) {
    Array2D<float> coord(static_cast<int>(xs.size()), 3, 0.0f);
    for (std::size_t k = 0; k < xs.size(); ++k) {
        coord[static_cast<int>(k)][0] = xs[k];
    }
    return coord;
}

// Parameters with the velocity windows of the weighted-graph examples: lower limits 0.2, 0.4
// and upper limits 1.0, 2.0.
Parameters twoByTwo() {
    Parameters p(1);
    p.cvminIterationsWave = 2;
    p.cvmaxIterationsWave = 2;
    p.cvminsWave[0] = 0.2f;
    p.cvminsWave[1] = 0.4f;
    p.cvmaxsWave[0] = 1.0f;
    p.cvmaxsWave[1] = 2.0f;
    return p;
}

} // namespace

TEST(NeighboursGraph, threePointsOnALine) {
    const Array2D<float> coord = line({0.0f, 1.0f, 2.0f});
    struct Case {
        float distance;
        std::vector<std::vector<int>> edges;
        int edgeCount;
    };
    const std::vector<Case> cases = {
        {1.0f, {{0, 1, 0}, {1, 0, 1}, {0, 1, 0}}, 4},
        {0.99f, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0},
        {2.0f, {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("distance " + std::to_string(c.distance));
        const Graph g = graph::createNeighboursGraph(coord, 3, c.distance);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const int e = c.edges[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
                EXPECT_EQ(g.getEdge(i, j), e) << i << "->" << j;
                // Neighbour pairs carry their distance; other pairs are not held.
                EXPECT_EQ(g.getDistance(i, j), e == 1 ? std::fabs(float(i - j)) : 0.0f)
                    << i << "," << j;
            }
        }
        EXPECT_EQ(g.getEdgeCount(), c.edgeCount);
        EXPECT_EQ(g.getCoords(), &coord);
    }
}

TEST(NeighboursGraph, coincidentPointsAreNeighboursAndVariantsBorrowTheirArrays) {
    const Array2D<float> coord = line({3.0f, 3.0f, 50.0f});
    const std::vector<float> at = {1.0f, 2.0f, 3.0f};
    const Array2D<float> ats(3, 4, -1.0f);

    const Graph withTimes = graph::createNeighboursGraph(coord, at.data(), 3, 0.0f);
    EXPECT_EQ(withTimes.getEdge(0, 1), 1);
    EXPECT_EQ(withTimes.getEdge(1, 0), 1);
    EXPECT_EQ(withTimes.getEdgeCount(), 2);
    EXPECT_EQ(withTimes.getLat(), at.data());
    EXPECT_EQ(withTimes.getCoords(), &coord);

    const Graph withSeries = graph::createNeighboursGraph(coord, ats, 3, 47.0f);
    EXPECT_EQ(withSeries.getLats(), &ats);
    EXPECT_EQ(withSeries.getEdge(0, 2), 1);
    EXPECT_EQ(withSeries.getDistance(2, 1), 47.0f);
    EXPECT_EQ(withSeries.getEdgeCount(), 6);
}

TEST(SphericalReduction, keepsPointsAwayFromEveryRetainedPoint) {
    struct Case {
        std::string name;
        std::vector<float> xs;
        std::vector<float> lats;
        std::vector<int> kept;
    };
    const std::vector<Case> cases = {
        {"a chain keeps every other point", {0.0f, 5.0f, 10.0f}, {0.0f, 2.0f, 4.0f}, {0, 2}},
        {"a point far in time stays", {0.0f, 5.0f, 10.0f}, {0.0f, 20.0f, 4.0f}, {0, 1, 2}},
        {"limits are strict", {0.0f, 8.0f, 9.0f}, {0.0f, 0.0f, 8.0f}, {0, 1, 2}},
        {"a missing time never matches", {0.0f, 1.0f, 2.0f}, {0.0f, kNan, 1.0f}, {0, 1}},
        {"a single point", {4.0f}, {6.0f}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NodeListReg list(static_cast<int>(c.xs.size()), line(c.xs), c.lats);
        const Graph reduced = graph::sphericalReduction(list, 8.0f, 8.0f);
        ASSERT_EQ(reduced.getSize(), static_cast<int>(c.kept.size()));
        EXPECT_EQ(reduced.getEdgeCount(), 0);
        for (int r = 0; r < reduced.getSize(); ++r) {
            const int source = c.kept[static_cast<std::size_t>(r)];
            EXPECT_EQ(reduced.getCoord(r)[0], c.xs[static_cast<std::size_t>(source)]);
            const float lat = c.lats[static_cast<std::size_t>(source)];
            if (std::isnan(lat)) {
                EXPECT_TRUE(std::isnan(reduced.getLat(r)));
            } else {
                EXPECT_EQ(reduced.getLat(r), lat);
            }
        }
    }
}

TEST(SphericalReduction, emptyMapGivesOnePlaceholderNode) {
    const NodeListReg list(0, Array2D<float>(0, 3, 0.0f), {});
    const Graph reduced = graph::sphericalReduction(list, 7.0f, 7.0f);
    ASSERT_EQ(reduced.getSize(), 1);
    EXPECT_EQ(reduced.getCoord(0)[0], -1.0f);
    EXPECT_EQ(reduced.getCoord(0)[1], -1.0f);
    EXPECT_EQ(reduced.getCoord(0)[2], -1.0f);
    EXPECT_EQ(reduced.getLat(0), -1.0f);
}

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
        Parameters p(1);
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
    const Parameters p(1);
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
        const Graph g = graph::mergeWeightedGraphs(g1, g2, nb, 2, 0, 60, 200, 4);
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
    const Graph g = graph::mergeWeightedGraphs(g1, g2, nb, 3, 0, 60, 200, 4);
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
    Options o;
    o.aop = 6;
    o.period = 200;
    const Parameters p(1);

    testing::internal::CaptureStdout();
    const Graph g = graph::createWeightedFrontGraph(nb, o, p);
    const std::string out = testing::internal::GetCapturedStdout();

    testing::internal::CaptureStdout();
    const Graph g1 = graph::createWeightedGraph(nb, 0, 6, 200, p);
    const Graph g2 = graph::createWeightedGraph(nb, 60, 6, 200, p);
    testing::internal::GetCapturedStdout();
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

TEST(CreateGraphIrr, pairsOfTimeSeriesNeighbours) {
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
    Options o;
    o.aop = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE("time " + std::to_string(c.time));
        const Graph g = graph::createGraphIrr(nb, c.time, relevant, o);
        EXPECT_EQ(g.getEdge(0, 1), c.forward);
        EXPECT_EQ(g.getEdge(1, 0), c.backward);
        EXPECT_EQ(g.getDistance(1, 0), 5.0f);
    }
    // The front graph of the window at 100 with jump 40: node 0's next activation after 140 is
    // 410, not 110, so it keeps only its own edge; the result has the neighbours' coordinates.
    const Graph front = graph::createFrontGraphIrr(nb, 100, relevant, o);
    EXPECT_EQ(front.getEdge(0, 1), 1);
    EXPECT_EQ(front.getEdge(1, 0), 0);
    EXPECT_EQ(front.getCoords(), &coord);
}

TEST(MergeGraphsIrr, nodesWhoseNextActivationStaysGainTheLaterEdges) {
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
    const Graph g = graph::mergeGraphsIrr(g0, g1, 2, 100, 140, relevant);
    EXPECT_EQ(g.getEdge(0, 1), 1);
    EXPECT_EQ(g.getEdge(1, 0), 0);
    EXPECT_EQ(g.getDistance(0, 1), 3.0f);
    EXPECT_EQ(g.getEdgeCount(), 1);
}
