#include "maps/earlyMeetsLate.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Points 2 mm apart over a 40 by 30 mm sheet, with a plane wave along x at 0.5 mm/ms.
struct Sheet {
    std::vector<Point3> points;
    std::vector<double> times;
};

Sheet sheet() {
    Sheet s;
    for (double y = 0.0; y <= 30.0; y += 2.0) {
        for (double x = -20.0; x <= 20.0; x += 2.0) {
            s.points.push_back({x, y, 0.0});
            s.times.push_back((x + 20.0) / 0.5);
        }
    }
    return s;
}

// With its left half annotated 250 ms later, early meets late along x = 0 over the sheet's
// 30 mm: the line is found where it runs and about as long; a map without such neighbours, or
// one read as periodic, has none.
TEST(EarlyMeetsLate, FindsTheLineWhereNeighboursDifferByMoreThanHalfTheSpan) {
    Sheet seam = sheet();
    for (std::size_t i = 0; i < seam.points.size(); ++i) {
        seam.times[i] += seam.points[i][0] < 0.0 ? 250.0 : 0.0;
    }
    const std::optional<EarlyMeetsLate> line = findEarlyMeetsLate(seam.points, seam.times, {});
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->pairs, line->allPairs);
    EXPECT_GT(line->pairs, 15);
    EXPECT_NEAR(line->lengthMm, 30.0, 3.0);
    EXPECT_NEAR(line->centre[0], 0.0, 2.0);
    EXPECT_NEAR(line->centre[1], 15.0, 3.0);
    // From 40 ms at x = 0 to 286 ms at x = -2.
    EXPECT_DOUBLE_EQ(line->spanMs, 246.0);
    // The early side: the right half's points within 5 mm of the left half's.
    ASSERT_FALSE(line->earlySide.empty());
    for (const Point3& p : line->earlySide) {
        EXPECT_GE(p[0], 0.0);
        EXPECT_LE(p[0], 4.0);
    }

    const Sheet wave = sheet();
    EXPECT_FALSE(findEarlyMeetsLate(wave.points, wave.times, {}).has_value());
    EXPECT_FALSE(
        findEarlyMeetsLate(seam.points, seam.times, CycleTime{true, 300.0, 0.0}).has_value());
}

} // namespace
