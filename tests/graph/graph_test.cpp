#include "core/statistics.h"
#include "graph/graph.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

// Every edge entry of `g`, row by row.
std::vector<std::vector<int>> edgeMatrix(const Graph& g) {
    std::vector<std::vector<int>> m(static_cast<std::size_t>(g.getSize()));
    for (int i = 0; i < g.getSize(); ++i) {
        for (int j = 0; j < g.getSize(); ++j) {
            m[static_cast<std::size_t>(i)].push_back(g.getEdge(i, j));
        }
    }
    return m;
}

// The targets visited by findNextNeighbour iteration, the form the cycle search uses.
std::vector<int> iterateNeighbours(const Graph& g, int n) {
    std::vector<int> out;
    for (int j = g.findNextNeighbour(n, 0); j != -1; j = g.findNextNeighbour(n, j + 1)) {
        out.push_back(j);
    }
    return out;
}

// A graph of `n` nodes whose node 0 has the given distances to nodes 1, 2, ...
Graph rowGraph(int n, const std::vector<float>& row) {
    Graph g(n);
    for (std::size_t k = 0; k < row.size(); ++k) {
        g.setDistance(0, static_cast<int>(k) + 1, row[k]);
    }
    return g;
}

} // namespace

TEST(Graph, edgeOperationsKeepTheEdgeCount) {
    struct Case {
        std::string name;
        std::function<void(Graph&)> ops;
        std::vector<std::vector<int>> edges;
        int edgeCount;
    };
    const std::vector<Case> cases = {
        {"new graph", [](Graph&) {}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0},
        {"setEdge twice",
         [](Graph& g) {
             g.setEdge(0, 1);
             g.setEdge(0, 1);
         },
         {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
         1},
        {"setEdge is one direction only",
         [](Graph& g) { g.setEdge(2, 0); },
         {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
         1},
        {"incrementEdge adds weight, setEdge keeps it",
         [](Graph& g) {
             g.setEdge(0, 1);
             g.incrementEdge(0, 1);
             g.setEdge(0, 1);
         },
         {{0, 2, 0}, {0, 0, 0}, {0, 0, 0}},
         1},
        {"incrementEdge on an empty entry",
         [](Graph& g) { g.incrementEdge(1, 2); },
         {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}},
         1},
        {"removeEdge on an empty entry",
         [](Graph& g) {
             g.setEdge(0, 2);
             g.removeEdge(0, 1);
         },
         {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}},
         1},
        {"removeEdge clears a weighted entry",
         [](Graph& g) {
             g.setEdge(0, 1);
             g.incrementEdge(0, 1);
             g.incrementEdge(0, 1);
             g.setEdge(1, 0);
             g.removeEdge(0, 1);
         },
         {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}},
         1},
        {"addEdgeCount changes the count only",
         [](Graph& g) {
             g.setEdge(1, 0);
             g.addEdgeCount(5);
             g.addEdgeCount(-2);
         },
         {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}},
         4},
        {"setEdges merges into the row and keeps weights",
         [](Graph& g) {
             g.incrementEdge(0, 1);
             g.incrementEdge(0, 1);
             const std::vector<int> targets = {0, 1, 2};
             g.setEdges(0, targets);
         },
         {{1, 2, 1}, {0, 0, 0}, {0, 0, 0}},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graph g(3);
        c.ops(g);
        EXPECT_EQ(edgeMatrix(g), c.edges);
        EXPECT_EQ(g.getEdgeCount(), c.edgeCount);
        for (int n = 0; n < 3; ++n) {
            // The cheap range and the query iteration agree with the entries.
            std::vector<int> expected;
            for (int j = 0; j < 3; ++j) {
                if (c.edges[static_cast<std::size_t>(n)][static_cast<std::size_t>(j)] > 0) {
                    expected.push_back(j);
                }
            }
            const auto range = g.outEdges(n);
            EXPECT_EQ(std::vector<int>(range.begin(), range.end()), expected);
            EXPECT_EQ(iterateNeighbours(g, n), expected);
        }
    }
}

TEST(Graph, neighbourQueriesOnAWeightedRow) {
    // Row 2 holds 0, 3, 0, 1: a weight at 1 and a plain edge at 3.
    Graph g(4);
    g.setEdge(2, 3);
    g.setEdge(2, 1);
    g.incrementEdge(2, 1);
    g.incrementEdge(2, 1);
    struct Case {
        int k;
        int next;
        int previous;
    };
    const std::vector<Case> cases = {
        {-1, 1, -1}, {0, 1, -1}, {1, 1, 1}, {2, 3, 1}, {3, 3, 3}, {4, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("k = " + std::to_string(c.k));
        EXPECT_EQ(g.findNextNeighbour(2, c.k), c.next);
        EXPECT_EQ(g.findNextNeighbourBW(2, c.k), c.previous);
    }
    EXPECT_EQ(g.getAllNeighbours(2), std::vector<int>{3});
    EXPECT_TRUE(g.getAllNeighbours(0).empty());
    EXPECT_EQ(g.findNextNeighbour(0, 0), -1);
}

TEST(Graph, emptyGraphAnswersWithoutEntries) {
    Graph g(0);
    EXPECT_EQ(g.getSize(), 0);
    EXPECT_EQ(g.findNextNeighbour(0, 0), -1);
    EXPECT_EQ(g.findNextNeighbour(0, -3), -1);
    EXPECT_EQ(g.findNextNeighbourBW(0, 5), -1);
    EXPECT_TRUE(g.maxNodeDist(10).empty());
    g.trimEdges(10);
    g.sortNeighbours();
    EXPECT_EQ(g.findNextClosestNeighbour(0, 0), -1);
    EXPECT_EQ(g.getEdgeCount(), 0);
}

TEST(Graph, distancesAreStoredPerDirectionAndReadZeroWhenUnset) {
    Graph g(4);
    g.setDistance(0, 3, 3.0f);
    g.setDistance(0, 1, 1.0f);
    g.setDistance(0, 2, 2.0f);
    g.setDistance(0, 1, 1.5f);
    EXPECT_EQ(g.getDistance(0, 1), 1.5f);
    EXPECT_EQ(g.getDistance(1, 0), 0.0f);
    EXPECT_EQ(g.getDistance(0, 0), 0.0f);
    const auto row = g.distanceRow(0);
    const std::vector<Graph::Distance> expected = {{1, 1.5f}, {2, 2.0f}, {3, 3.0f}};
    EXPECT_EQ(std::vector<Graph::Distance>(row.begin(), row.end()), expected);
    EXPECT_EQ(g.getEdgeCount(), 0);

    // The cursor form gives the same row whatever the order of the calls.
    Graph h(5);
    std::size_t cursor = 0;
    for (const int j : {1, 3, 4, 2, 3, 0}) {
        h.setDistance(0, j, static_cast<float>(10 + j), cursor);
    }
    h.setDistance(0, 4, 1.0f, cursor);
    const auto hRow = h.distanceRow(0);
    const std::vector<Graph::Distance> hExpected = {
        {0, 10.0f}, {1, 11.0f}, {2, 12.0f}, {3, 13.0f}, {4, 1.0f}};
    EXPECT_EQ(std::vector<Graph::Distance>(hRow.begin(), hRow.end()), hExpected);
}

TEST(Graph, maxNodeDistCountsStoredValuesAboveOneHundredth) {
    struct Case {
        std::string name;
        std::vector<float> row;
        int m;
        float expected;
    };
    const std::vector<Case> cases = {
        {"0.005 is not counted", {0.0f, 0.005f, 2.5f, 4.0f}, 2, 4.0f},
        {"second value below 1", {0.5f, 0.7f}, 2, 18.0f},
        {"a single positive value", {3.0f}, 2, 18.0f},
        {"values out of order", {4.0f, 2.5f, 3.0f}, 2, 3.0f},
        {"0.01 as float lies below 0.01", {0.01f, 2.0f, 3.0f}, 2, 3.0f},
        {"negative and NaN values do not count",
         {-5.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f, 6.0f},
         2,
         6.0f},
        {"m of 1", {5.0f, 7.0f}, 1, 5.0f},
        {"m of 0", {5.0f, 7.0f}, 0, 18.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Graph g = rowGraph(static_cast<int>(c.row.size()) + 1, c.row);
        const std::vector<float> r = g.maxNodeDist(c.m);
        ASSERT_EQ(r.size(), c.row.size() + 1);
        EXPECT_EQ(r[0], c.expected);
        // Rows without stored distances fall back to 18.
        EXPECT_EQ(r[1], 18.0f);
    }
}

TEST(Graph, trimEdgesUsesTheSourceNodesLimit) {
    // Node 0 measures 0.1 and 1..9 (nodes 11 and 1..9): its 10th-nearest limit is 9.
    Graph g(13);
    for (int k = 1; k <= 9; ++k) {
        g.setDistance(0, k, static_cast<float>(k));
    }
    g.setDistance(0, 10, 9.001f);
    g.setDistance(0, 11, 0.1f);
    for (int k = 1; k <= 12; ++k) {
        g.setEdge(0, k);
    }
    // Node 10 measures only node 0: its limit is 18, so its edge of 9.001 stays.
    g.setDistance(10, 0, 9.001f);
    g.setEdge(10, 0);
    const int before = g.getEdgeCount();

    EXPECT_EQ(g.maxNodeDist(10)[0], 9.0f);
    g.trimEdges(10);

    EXPECT_EQ(g.getEdge(0, 9), 1) << "an edge exactly at the limit stays";
    EXPECT_EQ(g.getEdge(0, 10), 0) << "an edge a little longer goes";
    EXPECT_EQ(g.getEdge(0, 11), 0) << "an edge shorter than 0.2 goes";
    EXPECT_EQ(g.getEdge(0, 12), 0) << "an edge without a distance goes";
    EXPECT_EQ(g.getEdge(10, 0), 1);
    EXPECT_EQ(g.getEdgeCount(), before);
    EXPECT_EQ(iterateNeighbours(g, 0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(Graph, sortNeighboursOrdersLikeASortOfTheFullRow) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        std::vector<float> row; // distances of node 0 to nodes 1, 2, ...
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"worked example", {5.0f, 5.0f, 2.0f}, {3, 1, 2, 0}},
        {"beyond 1000 after the unmeasured, 1000 among them",
         {1500.0f, 1000.0f, 3.0f, 0.0f, nan, -2.0f},
         {3, 0, 2, 4, 5, 6, 7, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graph g = rowGraph(static_cast<int>(c.expected.size()), c.row);
        EXPECT_EQ(g.findNextClosestNeighbour(0, 0), -1) << "no order before sortNeighbours";
        g.sortNeighbours();
        const int n = g.getSize();
        for (int node = 0; node < n; ++node) {
            // The order of the full row of keys, by the engine's stable index sort.
            std::vector<float> keys(static_cast<std::size_t>(n));
            for (int j = 0; j < n; ++j) {
                const float d = g.getDistance(node, j);
                keys[static_cast<std::size_t>(j)] = d > 0.0f ? d : 1000.0f;
            }
            const std::vector<std::size_t> order = sortIndices(keys);
            std::vector<int> ranks;
            for (int k = 0; k < n; ++k) {
                ranks.push_back(g.findNextClosestNeighbour(node, k));
            }
            EXPECT_EQ(ranks, std::vector<int>(order.begin(), order.end())) << "node " << node;
            if (node == 0) {
                EXPECT_EQ(ranks, c.expected);
            }
        }
        EXPECT_EQ(g.findNextClosestNeighbour(0, n), -1);
    }
}

TEST(Graph, indegreeCountsOnlyUnitEdges) {
    Graph g(4);
    EXPECT_EQ(g.getIndegree(2), -1);
    g.setEdge(0, 2);
    g.setEdge(0, 1);
    g.setEdge(1, 2);
    g.incrementEdge(1, 2);
    g.setEdge(3, 2);
    g.setEdge(2, 0);
    g.setIndegree();
    EXPECT_EQ(g.getIndegree(2), 2);
    EXPECT_EQ(g.getIndegree(0), 1);
    EXPECT_EQ(g.getIndegree(3), 0);
    g.updateAllIndegree(0);
    EXPECT_EQ(g.getIndegree(2), 1);
    EXPECT_EQ(g.getIndegree(1), 0);
    g.updateAllIndegree(1); // its only edge has weight 2
    EXPECT_EQ(g.getIndegree(2), 1);
    g.updateIndegree(0);
    EXPECT_EQ(g.getIndegree(0), 0);
}

TEST(Graph, borrowsItsPointsAcrossMoves) {
    Array2D<float> coord(2, 3, 1.0f);
    coord[1][2] = 7.0f;
    const std::vector<float> at = {4.0f, 5.0f};
    Graph borrowing(2, &coord, at.data());
    EXPECT_EQ(borrowing.getCoords(), &coord);
    EXPECT_EQ(borrowing.getLat(), at.data());
    EXPECT_EQ(borrowing.getLats(), nullptr);

    borrowing.setEdge(0, 1);
    Graph moved(std::move(borrowing));
    Graph assigned(1);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.getCoords(), &coord);
    EXPECT_EQ(assigned.getSize(), 2);
    EXPECT_EQ(assigned.getCoord(1)[2], 7.0f);
    EXPECT_EQ(assigned.getLat(1), 5.0f);
    EXPECT_EQ(assigned.getEdge(0, 1), 1);
}
