#include "core/pointThinning.h"
#include "support/pointSets.h"

#include <gtest/gtest.h>
#include <initializer_list>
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

} // namespace
