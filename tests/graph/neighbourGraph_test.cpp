#include "graph/neighbourGraph.h"
#include "support/pointSets.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing_support::line;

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
