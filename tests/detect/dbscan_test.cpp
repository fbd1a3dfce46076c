#include "detect/dbscan.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

std::vector<int> clusterIds(const DBSCAN& ds) {
    std::vector<int> ids;
    for (const Point& p : ds.getPoints()) {
        ids.push_back(p.clusterID);
    }
    return ids;
}

Point at(float x, float y = 0.0f, float z = 0.0f) {
    return Point(x, y, z, unclassified);
}

} // namespace

TEST(Dbscan, numbersClustersInListOrderAndMarksNoise) {
    // Two groups far apart, an isolated point between them, and the second group first in the
    // list: clusters are numbered by their first core point.
    DBSCAN ds(2, 1.0f, {at(50.0f), at(0.0f), at(50.5f), at(25.0f), at(0.9f), at(1.8f)});
    ds.run();
    EXPECT_EQ(clusterIds(ds), (std::vector<int>{1, 2, 1, noise, 2, 2}));
    EXPECT_EQ(ds.getClusterAmount(), 3);
}

TEST(Dbscan, rangeIsASquaredDistanceWithItsBoundaryIncluded) {
    const struct {
        float epsilon;
        int firstId;
    } cases[] = {{4.0f, 1}, {5.0f, 1}, {3.99f, noise}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.epsilon);
        DBSCAN ds(2, c.epsilon, {at(0.0f), at(0.0f, 2.0f)});
        ds.run();
        EXPECT_EQ(ds.getPoints()[0].clusterID, c.firstId);
        EXPECT_EQ(ds.getPoints()[1].clusterID, c.firstId);
    }
}

TEST(Dbscan, noisePointJoinsAsBorderWithoutGrowingTheCluster) {
    // minPoints 4, range 1 along a line. 3 and then 2 are visited first and are noise; the group
    // 0, 0.3, 0.6, 1 forms a cluster, and its core point 1 takes 2 in as a border point. 2 has
    // too few neighbours to be expanded, so 3 stays noise.
    DBSCAN ds(4, 1.0f, {at(3.0f), at(2.0f), at(0.0f), at(0.3f), at(0.6f), at(1.0f)});
    ds.run();
    EXPECT_EQ(clusterIds(ds), (std::vector<int>{noise, 1, 1, 1, 1, 1}));
    EXPECT_EQ(ds.getClusterAmount(), 2);
}

TEST(Dbscan, calculateClusterListsThePointsInRangeOfAnyPoint) {
    const DBSCAN ds(2, 1.0f, {at(0.0f), at(0.5f), at(9.0f)});
    EXPECT_EQ(ds.calculateCluster(ds.getPoints()[0]), (std::vector<int>{0, 1}));
    EXPECT_EQ(ds.calculateCluster(at(9.0f, 1.0f)), (std::vector<int>{2}));
    EXPECT_TRUE(ds.calculateCluster(at(5.0f)).empty());
}

// The grid must find exactly what a scan of every point finds, boundary cases included.
TEST(Dbscan, calculateClusterMatchesAFullScan) {
    std::mt19937 engine(7);
    const auto coordinate = [&engine](float scale) {
        return static_cast<float>(engine() % 100000) / 100000.0f * scale;
    };
    // Random points, and points on a lattice of step 0.5, whose squared distances are exact
    // multiples of 0.25: many lie exactly on the boundary of the ranges below.
    std::vector<Point> points;
    for (int i = 0; i < 300; ++i) {
        points.push_back(at(coordinate(20.0f), coordinate(20.0f), coordinate(5.0f)));
    }
    for (int i = 0; i < 150; ++i) {
        points.push_back(at(static_cast<float>(engine() % 16) * 0.5f,
                            static_cast<float>(engine() % 16) * 0.5f,
                            static_cast<float>(engine() % 4) * 0.5f));
    }
    // A duplicate, and points with a coordinate that is not finite: within range of each other
    // only at an infinite range, where inf - (-inf) is infinite but inf - inf is not a number.
    const float inf = std::numeric_limits<float>::infinity();
    const float huge = std::numeric_limits<float>::max();
    points.push_back(at(3.0f, 3.0f, 3.0f));
    points.push_back(at(3.0f, 3.0f, 3.0f));
    points.push_back(at(std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f));
    points.push_back(at(inf, 1.0f, 1.0f));
    points.push_back(at(-inf, 1.0f, 1.0f));
    points.push_back(at(2.0f, inf, 2.0f));
    // The second set adds far-out points, which stretch the grid's cells, and points whose
    // differences overflow the float range.
    std::vector<Point> spread = points;
    spread.push_back(at(3.0e12f, 0.0f, 0.0f));
    spread.push_back(at(3.0e12f, 0.0f, 1.0f));
    spread.push_back(at(huge, 0.0f, 0.0f));
    spread.push_back(at(-huge, 0.0f, 0.0f));
    for (const std::vector<Point>* set : {&points, &spread}) {
        for (float epsilon : {0.0f, 1e-45f, 0.25f, 0.3f, 1.0f, 2.25f, 4.0f, 10.0f, 1000.0f, 1e25f,
                              huge, -1.0f, inf}) {
            SCOPED_TRACE(testing::Message() << set->size() << " points, epsilon " << epsilon);
            const DBSCAN ds(2, epsilon, *set);
            for (const Point& p : *set) {
                std::vector<int> expected;
                for (int i = 0; i < static_cast<int>(set->size()); ++i) {
                    const Point& other = (*set)[static_cast<std::size_t>(i)];
                    const double dx = p.x - other.x;
                    const double dy = p.y - other.y;
                    const double dz = p.z - other.z;
                    if (dx * dx + dy * dy + dz * dz <= static_cast<double>(epsilon)) {
                        expected.push_back(i);
                    }
                }
                ASSERT_EQ(ds.calculateCluster(p), expected);
            }
        }
    }
}
