#include "core/neighbourTable.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

TEST(NeighbourTable, rowsAreTheLinearScansOfEveryPoint) {
    // Snapped coordinates make pairs at exactly the radius common; one point is not finite.
    std::mt19937 engine(7u);
    Array2D<float> points(300, 3, 0.0f);
    for (int i = 0; i < points.rows(); ++i) {
        for (int k = 0; k < 3; ++k) {
            points[i][k] = static_cast<float>(engine() % 40u) * 0.5f;
        }
    }
    points[17][1] = std::numeric_limits<float>::quiet_NaN();
    const SpatialGrid grid(points, points.rows(), 1.5f);
    for (const bool inclusive : {false, true}) {
        // The table is read after a move: its rows must stay valid in the new owner.
        NeighbourTable built(grid, points, 3.0f, inclusive);
        const NeighbourTable table = std::move(built);
        ASSERT_EQ(table.size(), points.rows());
        EXPECT_TRUE(table.answers(points, points.rows(), 3.0f, inclusive));
        EXPECT_FALSE(table.answers(points, points.rows(), 2.5f, inclusive));
        EXPECT_FALSE(table.answers(points, points.rows(), 3.0f, !inclusive));
        EXPECT_FALSE(table.answers(points, points.rows() - 1, 3.0f, inclusive));
        const Array2D<float> copy = points;
        EXPECT_FALSE(table.answers(copy, points.rows(), 3.0f, inclusive));
        for (int i = 0; i < points.rows(); ++i) {
            std::vector<int> expected;
            for (int j = 0; j < points.rows(); ++j) {
                const float d = euclideanDistance(points[i], points[j]);
                if (inclusive ? d <= 3.0f : d < 3.0f) {
                    expected.push_back(j);
                }
            }
            const std::span<const int> row = table.row(i);
            ASSERT_EQ(std::vector<int>(row.begin(), row.end()), expected) << "point " << i;
        }
        EXPECT_TRUE(table.row(17).empty());
    }

    const Array2D<float> none(0, 3, 0.0f);
    const NeighbourTable empty(SpatialGrid(none, 0, 1.0f), none, 3.0f, false);
    EXPECT_EQ(empty.size(), 0);
}

} // namespace
