#include "detect/mapFixtures.h"
#include "detect/singleMapDetector.h"
#include "detect/timeSeriesDetector.h"
#include "support/testSupport.h"

#include <gtest/gtest.h>
#include <limits>
#include <utility>

namespace {

using testing_support::CapturedLog;
using Arrows = std::vector<std::pair<int, int>>;

Arrows arrowsOf(const FocalArrows& focals) {
    Arrows arrows;
    for (int v = 0; v < focals.size(); ++v) {
        for (int u : focals.row(v)) {
            arrows.emplace_back(v, u);
        }
    }
    return arrows;
}

Graph graphOf(int n, const Arrows& edges) {
    Graph gr(n);
    for (const auto& [from, to] : edges) {
        gr.setEdge(from, to);
    }
    return gr;
}

} // namespace

TEST(FocalSearch, singleMapSlicingFindsTheSlicesActivationLeavesWithoutEntering) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<float> lat;
        Arrows edges;
        int threshold;
        int shift;
        Arrows arrows;
    } cases[] = {
        // Width 20: 5, 25 and 45 lie in the first three slices.
        {"a chain of slices", {5, 25, 45}, {{0, 1}, {1, 2}}, 15, 0, {{0, 1}}},
        // Shifted by 10, 5 moves to the phase 295 in the last slice, beyond the empty slices
        // that end the counted ones; 25 now opens the cycle.
        {"shift", {5, 25, 45}, {{0, 1}, {1, 2}}, 15, 10, {{1, 2}}},
        // Width 42, eight slices: 299 lies in the last one, [294, 336), and enters slice 0.
        {"threshold 7",
         {299, 0, 42, 84, 126, 168, 210, 252},
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}},
         7,
         0,
         {{0, 1}}},
        // [40, 60) is empty: 65 and 85 neither enter slice 0 nor become sources.
        {"empty slice", {5, 25, 65, 85}, {{2, 0}, {0, 1}, {3, 2}}, 15, 0, {{0, 1}}},
        {"edge inside a slice", {5, 10, 25}, {{0, 1}, {1, 2}, {0, 2}}, 15, 0, {{0, 2}, {1, 2}}},
        {"no phase", {5, 25, nan, -400}, {{2, 0}, {3, 0}, {0, 1}}, 15, 0, {{0, 1}}},
        // Width 2: 150 slices for two nodes.
        {"more slices than nodes", {0, 2}, {{0, 1}}, 150, 0, {{0, 1}}},
        {"threshold 0", {5, 25}, {{0, 1}}, 0, 0, {}},
        {"width below 1", {5, 25}, {{0, 1}}, 301, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.lat.size());
        const MapPoints points = fixtures::timesOnly(c.lat);
        const CapturedLog quiet;
        SingleMapDetector detector(300, points, LoopLimits{}, quiet.log());
        detector.findFocal(graphOf(n, c.edges), c.threshold, c.shift);
        EXPECT_EQ(arrowsOf(detector.getFocals()), c.arrows);
        EXPECT_EQ(detector.getFocalCount(), detector.getFocals().countSources());
    }
}

TEST(FocalSearch, arrowsAccumulateAndFocalCountCountsTheirPoints) {
    const std::vector<float> lat{5, 25, 45};
    const Graph gr = graphOf(3, {{0, 1}, {1, 2}, {0, 2}});
    const MapPoints points = fixtures::timesOnly(lat);
    const CapturedLog quiet;
    SingleMapDetector detector(300, points, LoopLimits{}, quiet.log());
    detector.findFocal(gr, 15, 0);
    EXPECT_EQ(detector.getFocalCount(), 1);
    detector.findFocal(gr, 15, 10);
    detector.findFocal(gr, 15, 0);
    EXPECT_EQ(arrowsOf(detector.getFocals()), (Arrows{{0, 1}, {0, 2}, {1, 2}}));
    EXPECT_EQ(detector.getFocalCount(), 2);
}

TEST(FocalSearch, timeSeriesFindsEarlyPointsThatNoNeighbourActivates) {
    // Next activations after the window start 1000: 0 and 2 lie on the bounds of the window's
    // first 50 time units and would be sources inside them.
    const float first[7] = {1000, 1030, 1050, 1010, 1020, 1200, 1300};
    Array2D<float> ats(7, 2, 0.0f);
    for (int i = 0; i < 7; ++i) {
        ats[i][0] = first[i];
        ats[i][1] = first[i] + 300.0f;
    }
    // Spatial neighbours; 3 is isolated.
    const Graph nb = graphOf(
        7, {{0, 6}, {6, 0}, {2, 6}, {6, 2}, {1, 5}, {5, 1}, {1, 6}, {6, 1}, {4, 5}, {5, 4}});
    // 4 is activated by its neighbour 5; 1 is a source, with an arrow to each neighbour whether
    // or not it activates it.
    const Graph gr = graphOf(7, {{1, 6}, {5, 4}});
    TimeSeriesDetector detector(7, ats, LoopLimits{});
    detector.findFocals(gr, nb, 1000);
    EXPECT_EQ(arrowsOf(detector.getFocals()), (Arrows{{1, 5}, {1, 6}}));
    EXPECT_EQ(detector.getFocalCount(), 0);
}
