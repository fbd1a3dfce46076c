#include "core/geometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float pi = std::numbers::pi_v<float>;

Array2D<float> pointSet(const std::vector<Vec3>& points) {
    Array2D<float> set(static_cast<int>(points.size()), 3, 0.0f);
    for (int i = 0; i < set.rows(); ++i) {
        for (int k = 0; k < 3; ++k) {
            set[i][k] = points[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
        }
    }
    return set;
}

TEST(Geometry, distancesAndMeans) {
    const float a[] = {1, 2, 3};
    const float b[] = {4, 6, 3};
    EXPECT_EQ(euclideanDistance(a, b), 5.0f);
    EXPECT_EQ(hypot3(3, 4, 12), 13.0f);
    EXPECT_EQ(getMean(a, b), (Vec3{2.5f, 4.0f, 3.0f}));

    const Array2D<float> set = pointSet({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 6}});
    const int cycle[] = {1, 2, 3};
    EXPECT_EQ(geometricMean(3, cycle, set), (Vec3{4.0f / 3, 4.0f / 3, 2.0f}));
    EXPECT_EQ(calculateCenter(set, 4), (Vec3{1.0f, 1.0f, 1.5f}));
    const Vec3 none = geometricMean(0, cycle, set);
    EXPECT_TRUE(std::isnan(none[0]) && std::isnan(none[1]) && std::isnan(none[2]));
}

TEST(Geometry, distanceSumsInDoublePrecision) {
    // Differences in float, squares and sum in double: the float-only form rounds differently.
    const float p[] = {0.1f, 1e4f, 3.3f};
    const float q[] = {7.7f, -2.5f, 1e-3f};
    const double dx = p[0] - q[0];
    const double dy = p[1] - q[1];
    const double dz = p[2] - q[2];
    EXPECT_EQ(euclideanDistance(p, q),
              static_cast<float>(std::sqrt((dy * dy + dx * dx) + dz * dz)));
}

TEST(Geometry, anglesAndProducts) {
    const float x[] = {1, 0, 0};
    const float y[] = {0, 1, 0};
    const float minusX[] = {-1, 0, 0};
    const float zero[] = {0, 0, 0};
    EXPECT_FLOAT_EQ(getAngle(x, y), pi / 2);
    EXPECT_EQ(getAngle(x, x), 0.0f);
    EXPECT_TRUE(std::isnan(getAngle(zero, x)));

    // Rounding pushes the cosine of these exactly opposite and parallel vectors past +-1.
    const float u[] = {0.1f, 0.1f, 0.1f};
    const float minusU[] = {-0.1f, -0.1f, -0.1f};
    ASSERT_LT(dotProduct(u, minusU) / (hypot3(u) * hypot3(u)), -1.0f);
    ASSERT_GT(dotProduct(u, u) / (hypot3(u) * hypot3(u)), 1.0f);
    EXPECT_EQ(getAngle(u, minusU), pi);
    EXPECT_EQ(getAngle(u, u), 0.0f);
    EXPECT_EQ(getAngle(x, minusX), pi);

    EXPECT_EQ(crossProduct(x, y), (Vec3{0, 0, 1}));
    EXPECT_EQ(normalVector(x, zero), (Vec3{0, 0, 0}));
    const Vec3 parallel = crossProduct(x, minusX);
    EXPECT_TRUE(std::isnan(parallel[0]));
    EXPECT_EQ(normalizeWaveVector(Vec3{3, 0, 4}.data()), (Vec3{0.6f, 0, 0.8f}));
    EXPECT_EQ(dotProduct(u, y), 0.1f);
}

TEST(Geometry, frameMatrices) {
    const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, minusY{0, -1, 0};
    const Mat3 identity = toMatrix(x.data(), y.data(), z.data());
    EXPECT_EQ(identity, (Mat3{{x, y, z}}));
    EXPECT_EQ(determinant3(identity), 1.0f);
    const Mat3 flipped = toMatrix(x.data(), minusY.data(), z.data());
    EXPECT_EQ(flipped, (Mat3{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}));
    const Vec3 v{2, 3, 4};
    const Mat3 swapXY{{y, x, z}};
    EXPECT_EQ(vectorProduct(v.data(), swapXY), (Vec3{3, 2, 4}));
}

TEST(Geometry, rotationDirectionTurnsTheNormalAwayFromTheCentre) {
    const Array2D<float> set = pointSet({{0, 0, 0}, {1, 0, 0}});
    const float direction[] = {1, 0, 0};
    const float center[] = {0, 0, -10};
    Vec3 v{0, 1, 0};
    Vec3 uv{0, 0, -1};
    checkRotDirection(direction, v.data(), uv.data(), center, 0, set);
    EXPECT_EQ(uv, (Vec3{0, 0, 1}));
    EXPECT_EQ(v, (Vec3{0, -1, 0}));
    // Already turned away: unchanged.
    checkRotDirection(direction, v.data(), uv.data(), center, 0, set);
    EXPECT_EQ(uv, (Vec3{0, 0, 1}));
}

} // namespace
