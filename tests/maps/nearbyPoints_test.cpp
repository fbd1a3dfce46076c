#include "maps/nearbyPoints.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// The points within `radius` of q, nearest first (ties by index), at most maxCount: by a scan.
std::vector<NearbyPoint> scanned(const std::vector<Point3>& points, const Point3& q, double radius,
                                 int maxCount) {
    std::vector<NearbyPoint> out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double d = norm(sub(points[i], q));
        if (d <= radius) {
            out.push_back({static_cast<int>(i), d});
        }
    }
    std::sort(out.begin(), out.end(), [](const NearbyPoint& a, const NearbyPoint& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
    });
    if (maxCount >= 0 && static_cast<int>(out.size()) > maxCount) {
        out.resize(static_cast<std::size_t>(maxCount));
    }
    return out;
}

// A bounded query looks in small balls first: the answer must still be that of a scan, where
// the points are dense (the first ball suffices), sparse (the ball has to grow to the radius),
// repeated (ties at one distance) and where fewer than maxCount lie within the radius.
TEST(PointIndex, boundedQueriesGiveTheAnswerOfAScan) {
    std::mt19937 engine(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Point3> points;
    // A dense patch of 2,000 points on a 10 mm square, and 60 points spread over 100 mm.
    for (int i = 0; i < 2000; ++i) {
        points.push_back({10.0 * unit(engine), 10.0 * unit(engine), 0.0});
    }
    for (int i = 0; i < 60; ++i) {
        points.push_back({100.0 * unit(engine), 100.0 * unit(engine), 5.0 * unit(engine)});
    }
    // Five copies of one point and a ring of points at one distance from (50, 50, 0).
    for (int i = 0; i < 5; ++i) {
        points.push_back({5.0, 5.0, 0.0});
    }
    for (int i = 0; i < 12; ++i) {
        const double angle = 2.0 * 3.141592653589793 * i / 12.0;
        points.push_back({50.0 + 3.0 * std::cos(angle), 50.0 + 3.0 * std::sin(angle), 0.0});
    }
    const std::vector<Point3> queries = {
        {5.0, 5.0, 0.0}, {0.0, 0.0, 0.0}, {50.0, 50.0, 0.0}, {80.0, 20.0, 2.0}, {9.9, 3.0, 0.5}};
    for (const int usual : {0, 13, 49}) {
        const PointIndex index(points, 10.0f, usual);
        std::vector<NearbyPoint> got;
        for (const Point3& q : queries) {
            for (const int maxCount : {1, 4, 13, 49, 500, -1}) {
                for (const double radius : {3.0, 10.0, 40.0}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "usual " << usual << ", query (" << q[0] << ", " << q[1]
                                 << "), at most " << maxCount << " within " << radius);
                    index.within(q, radius, maxCount, got);
                    const std::vector<NearbyPoint> expected = scanned(points, q, radius, maxCount);
                    ASSERT_EQ(got.size(), expected.size());
                    for (std::size_t k = 0; k < got.size(); ++k) {
                        EXPECT_EQ(got[k].index, expected[k].index);
                        EXPECT_EQ(got[k].distance, expected[k].distance);
                    }
                }
            }
        }
    }
}

} // namespace
