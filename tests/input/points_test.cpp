#include "core/geometry.h"
#include "input/points.h"
#include "support/pointSets.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using testing_support::line;

const float kNan = std::numeric_limits<float>::quiet_NaN();

bool sameTime(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The thinning as a scan over every point kept so far.
std::vector<int> scannedThinning(const MapPoints& map, float time, float distance) {
    std::vector<int> kept = {0};
    for (int i = 1; i < map.count(); ++i) {
        bool close = false;
        for (const int j : kept) {
            if (std::fabs(map.times[static_cast<std::size_t>(i)] -
                          map.times[static_cast<std::size_t>(j)]) < time &&
                euclideanDistance(map.coords[i], map.coords[j]) < distance) {
                close = true;
            }
        }
        if (!close) {
            kept.push_back(i);
        }
    }
    return kept;
}

void expectKept(const MapPoints& map, const MapPoints& thinned, const std::vector<int>& kept) {
    ASSERT_EQ(thinned.count(), static_cast<int>(kept.size()));
    ASSERT_EQ(thinned.times.size(), kept.size());
    for (int r = 0; r < thinned.count(); ++r) {
        const int source = kept[static_cast<std::size_t>(r)];
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(thinned.coords[r][k], map.coords[source][k]) << r;
        }
        EXPECT_TRUE(sameTime(thinned.times[static_cast<std::size_t>(r)],
                             map.times[static_cast<std::size_t>(source)]))
            << r;
    }
}

} // namespace

TEST(ThinMap, keepsPointsAwayFromEveryKeptPoint) {
    struct Case {
        std::string name;
        std::vector<float> xs;
        std::vector<float> lats;
        std::vector<int> kept;
    };
    const std::vector<Case> cases = {
        {"a chain keeps every other point", {0.0f, 5.0f, 10.0f}, {0.0f, 2.0f, 4.0f}, {0, 2}},
        {"a point far in time stays", {0.0f, 5.0f, 10.0f}, {0.0f, 20.0f, 4.0f}, {0, 1, 2}},
        {"limits are strict", {0.0f, 8.0f, 9.0f}, {0.0f, 0.0f, 8.0f}, {0, 1, 2}},
        {"a missing time never matches", {0.0f, 1.0f, 2.0f}, {0.0f, kNan, 1.0f}, {0, 1}},
        {"a single point", {4.0f}, {6.0f}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MapPoints map{line(c.xs), c.lats};
        expectKept(map, thinMap(map, 8.0f, 8.0f), c.kept);
    }
}

TEST(ThinMap, emptyMapGivesOnePlaceholderPoint) {
    const MapPoints thinned = thinMap(MapPoints{Array2D<float>(0, 3, 0.0f), {}}, 7.0f, 7.0f);
    ASSERT_EQ(thinned.count(), 1);
    EXPECT_EQ(thinned.coords[0][0], -1.0f);
    EXPECT_EQ(thinned.coords[0][1], -1.0f);
    EXPECT_EQ(thinned.coords[0][2], -1.0f);
    EXPECT_EQ(thinned.times, std::vector<float>{-1.0f});
}

TEST(ThinMap, matchesTheScanOverKeptPointsOnASeededCloud) {
    // A lattice of half units, so that pairs at exactly the limit and coincident points occur;
    // times on a coarse grid with a few missing ones.
    constexpr int n = 400;
    std::mt19937 rng(20240611u);
    MapPoints map{Array2D<float>(n, 3, 0.0f), std::vector<float>(n)};
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            map.coords[i][k] = static_cast<float>(rng() % 41) * 0.5f;
        }
        map.times[static_cast<std::size_t>(i)] =
            rng() % 30 == 0 ? kNan : static_cast<float>(rng() % 60);
    }
    for (const float limit : {3.0f, 7.0f}) {
        SCOPED_TRACE("time and distance " + std::to_string(limit));
        expectKept(map, thinMap(map, limit, limit), scannedThinning(map, limit, limit));
    }
}

TEST(SelectPoints, keepsTheMarkedPointsInOrder) {
    const MapPoints map{line({1.0f, 2.0f, 3.0f, 4.0f}), {10.0f, kNan, 30.0f, 40.0f}};
    expectKept(map, selectPoints(map, {0, 1, 0, 1}), {1, 3});
    EXPECT_EQ(selectPoints(map, {0, 0, 0, 0}).count(), 0);
}
