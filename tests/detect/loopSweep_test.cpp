#include "detect/mapFixtures.h"
#include "detect/singleMapDetector.h"
#include "graph/activationGraph.h"
#include "graph/neighbourGraph.h"
#include "support/testSupport.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using testing_support::CapturedLog;

std::vector<std::string> linesStartingWith(const std::string& log, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

MapPoints rotorMap(int n) {
    MapPoints map{fixtures::spherePoints(n, 10.0f), {}};
    map.times = fixtures::rotorTimes(map.coords, 200.0f);
    return map;
}

// Whether two graphs have the same nodes, edges (targets and weights) and coordinates.
void expectSameGraph(const Graph& actual, const Graph& expected) {
    ASSERT_EQ(actual.getSize(), expected.getSize());
    EXPECT_EQ(actual.getEdgeCount(), expected.getEdgeCount());
    EXPECT_EQ(actual.getCoords(), expected.getCoords());
    for (int i = 0; i < actual.getSize(); ++i) {
        const auto a = actual.edgeRow(i);
        const auto e = expected.edgeRow(i);
        ASSERT_TRUE(std::equal(a.begin(), a.end(), e.begin(), e.end())) << "node " << i;
    }
}

} // namespace

TEST(LoopSweep, sweepsDistancesVelocitiesAndJumpsAndLeavesTheLastGraphs) {
    const MapPoints map = rotorMap(200);
    Parameters p;
    p.minDistance = 8.0f;
    p.maxDistance = 10.0f;
    p.deltaDistance = 1.0f;
    p.cvmaxIterations = 3;
    p.cvminIterations = 5;
    p.minJump = 60.0f;
    p.maxJump = 60.0f;
    CapturedLog captured;
    SingleMapDetector detector(200, map, LoopLimits{}, captured.log());
    const auto graphs = detector.findLoopsAll(p);
    const std::string log = captured.text();

    std::vector<std::string> expected;
    for (const char* dist : {"8.00", "9.00", "10.00"}) {
        for (const char* cvmax : {"1.00", "1.50", "2.00"}) {
            for (const char* cvmin : {"0.50", "0.40", "0.30", "0.20", "0.15"}) {
                expected.push_back(std::string("[KAVRO] Finding loops for: dist ") + dist +
                                   " jump 60.00 cvmin " + cvmin + " cvmax " + cvmax);
            }
        }
    }
    EXPECT_EQ(linesStartingWith(log, "[KAVRO] Finding loops for:"), expected);
    EXPECT_EQ(linesStartingWith(log, "[KAVRO] Finding cycles"),
              (std::vector<std::string>{
                  "[KAVRO] Finding cycles with aop 200 for entire parameter space"}));
    EXPECT_EQ(linesStartingWith(log, "[INFO] Loops added"),
              (std::vector<std::string>{"[INFO] Loops added to result: " +
                                        std::to_string(detector.getLoopCount())}));
    EXPECT_GT(detector.getLoopCount(), 0);

    // The sweep leaves the graphs of its last combination: distance 10, cvmax 2, cvmin 0.15,
    // jump 60.
    const Graph nb = graph::createNeighboursGraph(map.coords, map.count(), 10.0f);
    const Graph gr = graph::createFrontGraph(nb, 0.0f, map.count(), 200, 10.0f, 60.0f, 0.15f, 2.0f,
                                             map.times.data(), p);
    ASSERT_TRUE(graphs.has_value());
    expectSameGraph(graphs->activation, gr);
    expectSameGraph(graphs->neighbours, nb);
    EXPECT_GT(gr.getEdgeCount(), 0);
}

TEST(LoopSweep, emptySweepStillClustersAndLogs) {
    const MapPoints map = rotorMap(50);
    Parameters p;
    p.minDistance = 9.0f;
    p.maxDistance = 8.0f;
    CapturedLog captured;
    SingleMapDetector detector(200, map, LoopLimits{}, captured.log());
    const auto graphs = detector.findLoopsAll(p);
    const std::string log = captured.text();
    EXPECT_EQ(log, "[KAVRO] Finding cycles with aop 50 for entire parameter space\n"
                   "[INFO] Loops added to result: 0\n"
                   "[DEBUG] Min loop variance: 500.00\n");
    ASSERT_EQ(detector.getLoops().size(), 1u);
    EXPECT_TRUE(isEndOfLoops(detector.getLoops()[0]));
    EXPECT_FALSE(graphs.has_value());
}

TEST(LoopSweep, stepThatCannotAdvanceEndsTheSweep) {
    const MapPoints map = rotorMap(50);
    Parameters p;
    p.cvmaxIterations = 1;
    p.cvminIterations = 1;
    p.minJump = 40.0f;
    p.maxJump = 60.0f;
    p.deltaJump = 0.0f;
    CapturedLog captured;
    SingleMapDetector detector(200, map, LoopLimits{}, captured.log());
    detector.findLoopsAll(p);
    const std::string log = captured.text();
    EXPECT_EQ(linesStartingWith(log, "[KAVRO] Finding loops for:"),
              (std::vector<std::string>{
                  "[KAVRO] Finding loops for: dist 8.00 jump 40.00 cvmin 0.50 cvmax 1.00"}));
    EXPECT_EQ(linesStartingWith(log, "[WARNING]"),
              (std::vector<std::string>{
                  "[WARNING] Sweep step 0.00 does not advance from 40.00; the sweep stops here"}));
}

TEST(LoopSweep, singleSearchUsesItsSettingsAndReturnsItsGraphs) {
    const MapPoints map = rotorMap(400);
    CapturedLog captured;
    SingleMapDetector detector(200, map, LoopLimits{}, captured.log());
    const Parameters p;
    const SingleMapDetector::SearchGraphs graphs =
        detector.findLoopsSingle(p, {4.0f, 40, 0.2f, 2.0f});
    EXPECT_EQ(linesStartingWith(captured.text(), "[KAVRO]"),
              (std::vector<std::string>{
                  "[KAVRO] Finding cycles with aop 400 for single fixed parameters",
                  "[KAVRO] Finding loops for: dist 4.00 jump 40.00 cvmin 0.20 cvmax 2.00"}));
    const Graph nb = graph::createNeighboursGraph(map.coords, map.count(), 4.0f);
    expectSameGraph(graphs.neighbours, nb);
    expectSameGraph(graphs.activation,
                    graph::createFrontGraph(nb, 0.0f, map.count(), 200, 4.0f, 40.0f, 0.2f, 2.0f,
                                            map.times.data(), p));
    EXPECT_GT(detector.getLoopCount(), 0);
}
