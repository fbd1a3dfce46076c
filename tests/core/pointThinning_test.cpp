#include "core/geometry.h"
#include "core/pointThinning.h"
#include "support/pointSets.h"

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

using testing_support::line;

TEST(PointThinning, keepsAPointUnlessAKeptEarlierPointIsCloseInSpaceAndTime) {
    struct Case {
        std::string name;
        Array2D<float> coords;
        std::vector<float> times;
        float timeLimit, distance;
        std::vector<char> keep;
    };
    const std::vector<Case> cases = {
        {"equal time and place: only the first", line({2, 2}), {4, 4}, 8, 8, {1, 0}},
        {"7 apart, 3 apart in time, distance 8", line({0, 7}), {0, 3}, 8, 8, {1, 0}},
        {"7 apart, 3 apart in time, distance 7", line({0, 7}), {0, 3}, 8, 7, {1, 1}},
        {"3 apart in time, time tolerance 3", line({0, 1}), {0, 3}, 3, 8, {1, 1}},
        {"a time tolerance of 0 keeps everything", line({0, 0, 0}), {1, 1, 1}, 0, 8, {1, 1, 1}},
        {"only kept points count", line({0, 5, 10}), {1, 1, 1}, 8, 6, {1, 0, 1}},
        {"point 0 is always kept", line({0}), {1}, 8, 8, {1}},
        {"no points", line({}), {}, 8, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thinInIndexOrder(c.coords, c.times, c.timeLimit, c.distance), c.keep);
    }
}

TEST(PointThinning, equalsTheScanOfEveryEarlierKeptPoint) {
    // Points on a lattice of step 0.5 (many exactly at the distance) and times on a step of 1
    // (many exactly at the limit), some of them not a number, in a dense and a sparse cloud.
    for (const int n : {300, 3000}) {
        SCOPED_TRACE(n);
        std::mt19937 engine(static_cast<unsigned>(n));
        Array2D<float> coords(n, 3, 0.0f);
        std::vector<float> times(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                coords[i][k] = static_cast<float>(engine() % 40u) * 0.5f;
            }
            times[static_cast<std::size_t>(i)] =
                engine() % 10u == 0 ? std::nanf("") : static_cast<float>(engine() % 12u);
        }
        for (const float distance : {0.0f, 2.0f, 3.5f, 8.0f}) {
            std::vector<char> expected(static_cast<std::size_t>(n), 0);
            for (int i = 0; i < n; ++i) {
                bool close = false;
                for (int j = 0; j < i && !close; ++j) {
                    close = expected[static_cast<std::size_t>(j)] != 0 &&
                            euclideanDistance(coords[i], coords[j]) < distance &&
                            std::fabs(times[static_cast<std::size_t>(j)] -
                                      times[static_cast<std::size_t>(i)]) < 3.0f;
                }
                expected[static_cast<std::size_t>(i)] = i == 0 || !close ? 1 : 0;
            }
            EXPECT_EQ(thinInIndexOrder(coords, times, 3.0f, distance), expected) << distance;
        }
    }
}

} // namespace
