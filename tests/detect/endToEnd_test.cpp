#include "core/activationTime.h"
#include "core/geometry.h"
#include "detect/singleMapDetector.h"
#include "detect/timeSeriesDetector.h"
#include "graph/graphFactory.h"
#include "mapFixtures.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using fixtures::ReducedMap;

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
    SCOPED_TRACE(l.line());
    EXPECT_NEAR(fixtures::windingAroundZ(coord, l.cycle()), 1.0, 1e-6);
    const Vec3& core = l.getCore();
    EXPECT_LT(std::hypot(core[0], core[1]), 1.0f);
    ASSERT_GE(l.getSize(), 6);
    for (int i = 1; i < l.getSize(); ++i) {
        EXPECT_GT(l.getPhase(i), l.getPhase(i - 1));
    }
}

Options rotorOptions(int period) {
    Options o;
    o.period = period;
    o.maxDist = 4.0f;
    o.jump = 40;
    return o;
}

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
    ReducedMap map{fixtures::spherePoints(400, 10.0f), {}};
    map.at = fixtures::rotorTimes(map.coord, 200.0f);
    const Options o = rotorOptions(200);
    SourceFactoryReg sofa(200, map.getAopReduced(), map.at.data(), o);
    testing::internal::CaptureStdout();
    sofa.findLoopsSingle(map, Parameters(0), o);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        log.find("[INFO] Loops added to result: " + std::to_string(sofa.getLoopCount()) + "\n"),
        std::string::npos);
    EXPECT_GT(sofa.getLoopCount(), 1);
    const std::vector<Loop> loops = listedLoops(sofa.getLoops());
    ASSERT_FALSE(loops.empty());
    for (const Loop& l : loops) {
        expectLoopRoundTheAxis(l, map.coord);
        EXPECT_EQ(l.getPhase(l.getSize() - 1), 200.0f);
    }
}

TEST(EndToEnd, timeSeriesRotorGivesLoopsRoundItsAxis) {
    const Array2D<float> coord = fixtures::spherePoints(400, 10.0f);
    const Array2D<float> series = repeatedSeries(fixtures::rotorTimes(coord, 200.0f), 200.0f, 10);
    Options o = rotorOptions(-1);
    o.aop = coord.rows();
    const int t = 1000;
    const Graph nb = graph::createNeighboursGraph(coord, series, o.aop, o.maxDist);
    const Array2D<float> ats = selectAT(series, t, o.aop);
    const Graph gr = graph::createFrontGraphIrr(nb, t, ats, o);
    SourceFactoryIrr sofa(t, o.aop, ats, o);
    sofa.findLoops(gr, t);
    EXPECT_GT(sofa.getLoopCount(), 1);
    const std::vector<Loop> loops = listedLoops(sofa.getLoops());
    ASSERT_FALSE(loops.empty());
    for (const Loop& l : loops) {
        expectLoopRoundTheAxis(l, coord);
    }
}

TEST(EndToEnd, singleMapFocalSourceGivesArrowsFromTheEarlyPointsAndNoLoop) {
    ReducedMap map{fixtures::spherePoints(400, 10.0f), {}};
    const int origin = 200;
    map.at = fixtures::focalTimes(map.coord, origin, 0.5f);
    const Options o = rotorOptions(200);
    const Parameters p(0);
    SourceFactoryReg sofa(200, map.getAopReduced(), map.at.data(), o);
    testing::internal::CaptureStdout();
    sofa.findLoopsSingle(map, p, o);
    sofa.findFocals(map, p, o.shift);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sofa.getLoopCount(), 0);
    EXPECT_TRUE(listedLoops(sofa.getLoops()).empty());

    const FocalArrows& focals = sofa.getFocals();
    ASSERT_FALSE(focals.row(origin).empty());
    int sources = 0;
    for (int v = 0; v < focals.size(); ++v) {
        if (!focals.row(v).empty()) {
            ++sources;
            // The widest slice of the sweep is 200 / 15 time units.
            EXPECT_LT(map.at[static_cast<std::size_t>(v)], 200.0f / 15.0f) << v;
        }
    }
    EXPECT_EQ(sofa.getFocalCount(), sources);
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
    Options o = rotorOptions(-1);
    o.aop = coord.rows();
    const int t = 1195;
    const Graph nb = graph::createNeighboursGraph(coord, series, o.aop, o.maxDist);
    const Array2D<float> ats = selectAT(series, t, o.aop);
    const Graph gr = graph::createFrontGraphIrr(nb, t, ats, o);
    SourceFactoryIrr sofa(t, o.aop, ats, o);
    sofa.findLoops(gr, t);
    sofa.findFocals(gr, nb, t);
    EXPECT_TRUE(listedLoops(sofa.getLoops()).empty());
    std::set<int> sources;
    for (int v = 0; v < sofa.getFocals().size(); ++v) {
        if (!sofa.getFocals().row(v).empty()) {
            sources.insert(v);
        }
    }
    EXPECT_EQ(sources, (std::set<int>{origin}));
    EXPECT_EQ(
        std::vector<int>(sofa.getFocals().row(origin).begin(), sofa.getFocals().row(origin).end()),
        nb.getAllNeighbours(origin));
}
