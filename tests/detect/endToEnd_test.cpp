#include "core/activationTime.h"
#include "core/geometry.h"
#include "detect/mapFixtures.h"
#include "detect/singleMapDetector.h"
#include "detect/timeSeriesDetector.h"
#include "graph/activationGraph.h"
#include "graph/neighbourGraph.h"
#include "graph/seriesGraph.h"
#include "output/resultFiles.h"
#include "support/testSupport.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using testing_support::CapturedLog;

// Loops of the list, up to the empty record that ends it.
std::vector<Loop> listedLoops(const std::vector<Loop>& loops) {
    std::vector<Loop> listed;
    for (const Loop& l : loops) {
        if (isEndOfLoops(l)) {
            break;
        }
        listed.push_back(l);
    }
    return listed;
}

void expectLoopRoundTheAxis(const Loop& l, const Array2D<float>& coord) {
    SCOPED_TRACE(loopLine(l));
    EXPECT_NEAR(fixtures::windingAroundZ(coord, l.cycle()), 1.0, 1e-6);
    const Vec3& core = l.getCore();
    EXPECT_LT(std::hypot(core[0], core[1]), 1.0f);
    ASSERT_GE(l.getSize(), 6);
    for (int i = 1; i < l.getSize(); ++i) {
        EXPECT_GT(l.getPhase(i), l.getPhase(i - 1));
    }
}

// The searches of the rotor and focal maps: neighbours within 4, the default velocity window,
// and the second graph 40 after the first.
const SingleMapDetector::FixedSearch search{4.0f, 40, 0.2f, 2.0f};
const graph::SeriesEdgeLimits seriesLimits{4.0f, 0.2f, 2.0f, 40};

// A time series of activations repeating every `period` from the single-map times `at`.
Array2D<float> repeatedSeries(const std::vector<float>& at, float period, int repeats) {
    Array2D<float> series(static_cast<int>(at.size()), seriesLength, -1.0f);
    for (int i = 0; i < series.rows(); ++i) {
        for (int k = 0; k < repeats; ++k) {
            series[i][k] = at[static_cast<std::size_t>(i)] + period * static_cast<float>(k);
        }
    }
    return series;
}

} // namespace

TEST(EndToEnd, singleMapRotorGivesLoopsRoundItsAxis) {
    MapPoints map{fixtures::spherePoints(400, 10.0f), {}};
    map.times = fixtures::rotorTimes(map.coords, 200.0f);
    CapturedLog captured;
    SingleMapDetector detector(200, map, LoopLimits{}, captured.log());
    detector.findLoopsSingle(Parameters{}, search);
    const std::string log = captured.text();
    EXPECT_NE(
        log.find("[INFO] Loops added to result: " + std::to_string(detector.getLoopCount()) + "\n"),
        std::string::npos);
    EXPECT_GT(detector.getLoopCount(), 1);
    const std::vector<Loop> loops = listedLoops(detector.getLoops());
    ASSERT_FALSE(loops.empty());
    for (const Loop& l : loops) {
        expectLoopRoundTheAxis(l, map.coords);
        EXPECT_EQ(l.getPhase(l.getSize() - 1), 200.0f);
    }
}

TEST(EndToEnd, timeSeriesRotorGivesLoopsRoundItsAxis) {
    const Array2D<float> coord = fixtures::spherePoints(400, 10.0f);
    const Array2D<float> series = repeatedSeries(fixtures::rotorTimes(coord, 200.0f), 200.0f, 10);
    const int n = coord.rows();
    const int t = 1000;
    const Graph nb = graph::createNeighboursGraph(coord, series, n, seriesLimits.maxDistance);
    const Array2D<float> ats = selectAT(series, t, n);
    const Graph gr = graph::createSeriesFrontGraph(nb, t, n, ats, seriesLimits);
    TimeSeriesDetector detector(n, ats, LoopLimits{});
    detector.findLoops(gr, t);
    EXPECT_GT(detector.getLoopCount(), 1);
    const std::vector<Loop> loops = listedLoops(detector.getLoops());
    ASSERT_FALSE(loops.empty());
    for (const Loop& l : loops) {
        expectLoopRoundTheAxis(l, coord);
    }
}

TEST(EndToEnd, singleMapFocalSourceGivesArrowsFromTheEarlyPointsAndNoLoop) {
    MapPoints map{fixtures::spherePoints(400, 10.0f), {}};
    const int origin = 200;
    map.times = fixtures::focalTimes(map.coords, origin, 0.5f);
    const Parameters p;
    CapturedLog captured;
    SingleMapDetector detector(200, map, LoopLimits{}, captured.log());
    detector.findLoopsSingle(p, search);
    detector.findFocals(p, 0.0f);
    const std::string log = captured.text();
    EXPECT_EQ(detector.getLoopCount(), 0);
    EXPECT_TRUE(listedLoops(detector.getLoops()).empty());

    const FocalArrows& focals = detector.getFocals();
    ASSERT_FALSE(focals.row(origin).empty());
    int sources = 0;
    for (int v = 0; v < focals.size(); ++v) {
        if (!focals.row(v).empty()) {
            ++sources;
            // The widest slice of the sweep is 200 / 15 time units.
            EXPECT_LT(map.times[static_cast<std::size_t>(v)], 200.0f / 15.0f) << v;
        }
    }
    EXPECT_EQ(detector.getFocalCount(), sources);
    // One distance and the thresholds 15, 20, ..., 50 of the default ranges.
    std::string sweepLog = "[KAVRO] Finding focal sources\n";
    for (int step = 0; step < 8; ++step) {
        sweepLog += "[PROCESS] Searching focal space " + std::to_string(step) + "/7\r";
    }
    sweepLog += "[INFO] Focal sources added to result: " + std::to_string(sources) + "\n";
    const std::size_t start = log.find("[KAVRO] Finding focal sources");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(log.substr(start), sweepLog);
}

TEST(EndToEnd, timeSeriesFocalSourceGivesArrowsFromTheOriginAndNoLoop) {
    const Array2D<float> coord = fixtures::spherePoints(400, 10.0f);
    const int origin = 200;
    const Array2D<float> series =
        repeatedSeries(fixtures::focalTimes(coord, origin, 0.3f), 300.0f, 10);
    const int n = coord.rows();
    const int t = 1195;
    const Graph nb = graph::createNeighboursGraph(coord, series, n, seriesLimits.maxDistance);
    const Array2D<float> ats = selectAT(series, t, n);
    const Graph gr = graph::createSeriesFrontGraph(nb, t, n, ats, seriesLimits);
    TimeSeriesDetector detector(n, ats, LoopLimits{});
    detector.findLoops(gr, t);
    detector.findFocals(gr, nb, t);
    EXPECT_TRUE(listedLoops(detector.getLoops()).empty());
    std::set<int> sources;
    for (int v = 0; v < detector.getFocals().size(); ++v) {
        if (!detector.getFocals().row(v).empty()) {
            sources.insert(v);
        }
    }
    EXPECT_EQ(sources, (std::set<int>{origin}));
    EXPECT_EQ(std::vector<int>(detector.getFocals().row(origin).begin(),
                               detector.getFocals().row(origin).end()),
              nb.getAllNeighbours(origin));
}
