#include "core/arrays.h"

#include <gtest/gtest.h>

namespace {

TEST(Arrays, createFillsEveryElementAndAllowsEmptyShapes) {
    const Array2D<int> threeEmptyRows = create2dArrayInt(3, 0, 5);
    EXPECT_EQ(threeEmptyRows.rows(), 3);
    EXPECT_EQ(threeEmptyRows.cols(), 0);
    const Array2D<float> noRows = create2dArrayFloat(0, 4, 1.0f);
    EXPECT_EQ(noRows.rows(), 0);
    Array2D<float> filled = create2dArrayFloat(2, 3, -1000.0f);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(filled[i][j], -1000.0f);
        }
    }
    filled[1][2] = 4.0f;
    EXPECT_EQ(filled(1, 2), 4.0f);
    EXPECT_EQ(filled[0][2], -1000.0f);
    EXPECT_EQ(createArrayInt(4, -1), std::vector<int>(4, -1));

    const int values[] = {3, 7, 9};
    EXPECT_TRUE(inArray(7, values, 3));
    EXPECT_FALSE(inArray(9, values, 2));
    EXPECT_FALSE(inArray(7, values, 0));
}

} // namespace
