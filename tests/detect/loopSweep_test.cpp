#include "detect/singleMapDetector.h"
#include "graph/graphFactory.h"
#include "mapFixtures.h"
#include "output/writers.h"
#include "support/testSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

using fixtures::ReducedMap;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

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

ReducedMap rotorMap(int n) {
    ReducedMap map{fixtures::spherePoints(n, 10.0f), {}};
    map.at = fixtures::rotorTimes(map.coord, 200.0f);
    return map;
}

struct OutputFolder {
    OutputFolder() { std::filesystem::create_directory(dir.path() / "output"); }
    std::string root() const { return dir.path().string(); }
    std::string file(const std::string& name) const {
        return readFile(dir.path() / "output" / name);
    }
    bool has(const std::string& name) const {
        return std::filesystem::exists(dir.path() / "output" / name);
    }
    TempDir dir;
};

} // namespace

TEST(LoopSweep, sweepsDistancesVelocitiesAndJumpsAndLeavesTheLastGraphs) {
    const ReducedMap map = rotorMap(200);
    Parameters p(0);
    p.minDistance = 8.0f;
    p.maxDistance = 10.0f;
    p.deltaDistance = 1.0f;
    p.cvmaxIterations = 3;
    p.cvminIterations = 5;
    p.minJump = 60.0f;
    p.maxJump = 60.0f;
    const OutputFolder out;
    Options o;
    o.root = out.root();
    SourceFactoryReg sofa(200, map.getAopReduced(), map.at.data(), o);
    testing::internal::CaptureStdout();
    sofa.findLoopsAll(map, p, o);
    const std::string log = testing::internal::GetCapturedStdout();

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
                                        std::to_string(sofa.getLoopCount())}));
    EXPECT_GT(sofa.getLoopCount(), 0);

    // The graph files hold the last combination: distance 10, cvmax 2, cvmin 0.15, jump 60.
    const Graph nb = graph::createNeighboursGraph(map.coord, map.getAopReduced(), 10.0f);
    const Graph gr = graph::createFrontGraph(nb, 0.0f, map.getAopReduced(), 200, 10.0f, 60.0f,
                                             0.15f, 2.0f, map.at.data(), p);
    const OutputFolder reference;
    writeGraph(reference.root(), gr, nb, 0);
    EXPECT_EQ(out.file("graph_t0_adj_list.txt"), reference.file("graph_t0_adj_list.txt"));
    EXPECT_EQ(out.file("node_coords_t0.txt"), reference.file("node_coords_t0.txt"));
    EXPECT_GT(gr.getEdgeCount(), 0);
}

TEST(LoopSweep, emptySweepStillClustersAndLogs) {
    const ReducedMap map = rotorMap(50);
    Parameters p(0);
    p.minDistance = 9.0f;
    p.maxDistance = 8.0f;
    const OutputFolder out;
    Options o;
    o.root = out.root();
    SourceFactoryReg sofa(200, map.getAopReduced(), map.at.data(), o);
    testing::internal::CaptureStdout();
    sofa.findLoopsAll(map, p, o);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "[KAVRO] Finding cycles with aop 50 for entire parameter space\n"
                   "[INFO] Loops added to result: 0\n"
                   "[DEBUG] Min loop variance: 500.00\n");
    ASSERT_EQ(sofa.getLoops().size(), 1u);
    EXPECT_TRUE(isEndOfLoops(sofa.getLoops()[0]));
    EXPECT_FALSE(out.has("graph_t0_adj_list.txt"));
}

TEST(LoopSweep, stepThatCannotAdvanceEndsTheSweep) {
    const ReducedMap map = rotorMap(50);
    Parameters p(0);
    p.cvmaxIterations = 1;
    p.cvminIterations = 1;
    p.minJump = 40.0f;
    p.maxJump = 60.0f;
    p.deltaJump = 0.0f;
    const OutputFolder out;
    Options o;
    o.root = out.root();
    SourceFactoryReg sofa(200, map.getAopReduced(), map.at.data(), o);
    testing::internal::CaptureStdout();
    sofa.findLoopsAll(map, p, o);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(linesStartingWith(log, "[KAVRO] Finding loops for:"),
              (std::vector<std::string>{
                  "[KAVRO] Finding loops for: dist 8.00 jump 40.00 cvmin 0.50 cvmax 1.00"}));
    EXPECT_EQ(linesStartingWith(log, "[WARNING]"),
              (std::vector<std::string>{
                  "[WARNING] Sweep step 0.00 does not advance from 40.00; the sweep stops here"}));
}

TEST(LoopSweep, singleSearchUsesTheRunSettingsAndWritesGraphsOnlyOnRequest) {
    const ReducedMap map = rotorMap(400);
    for (bool graphOption : {false, true}) {
        SCOPED_TRACE(graphOption);
        const OutputFolder out;
        Options o;
        o.root = out.root();
        o.maxDist = 4.0f;
        o.graph = graphOption;
        SourceFactoryReg sofa(200, map.getAopReduced(), map.at.data(), o);
        testing::internal::CaptureStdout();
        sofa.findLoopsSingle(map, Parameters(0), o);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(linesStartingWith(log, "[KAVRO]"),
                  (std::vector<std::string>{
                      "[KAVRO] Finding cycles with aop 400 for single fixed parameters",
                      "[KAVRO] Finding loops for: dist 4.00 jump 40.00 cvmin 0.20 cvmax 2.00"}));
        EXPECT_EQ(out.has("graph_t0_adj_list.txt"), graphOption);
        EXPECT_EQ(out.has("node_coords_t0.txt"), graphOption);
    }
}
