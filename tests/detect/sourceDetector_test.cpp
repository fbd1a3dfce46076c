#include "detect/mapFixtures.h"
#include "detect/singleMapDetector.h"
#include "detect/timeSeriesDetector.h"
#include "support/testSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

// Squares of side 10 in the z = 0 plane: square k has the nodes 4k..4k+3 round its corners,
// shifted by offsets[k] along x, with an edge of length 10 between consecutive corners.
struct Squares {
    explicit Squares(std::vector<float> offsets)
        : coord(4 * static_cast<int>(offsets.size()), 3, 0.0f), gr(coord.rows(), &coord) {
        const float corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        for (int k = 0; k < static_cast<int>(offsets.size()); ++k) {
            for (int c = 0; c < 4; ++c) {
                const int node = 4 * k + c;
                coord[node][0] = corners[c][0] + offsets[static_cast<std::size_t>(k)];
                coord[node][1] = corners[c][1];
                const int next = 4 * k + (c + 1) % 4;
                gr.setEdge(node, next);
                gr.setDistance(node, next, 10.0f);
                gr.setDistance(next, node, 10.0f);
            }
        }
    }
    std::vector<int> cycle(int k) const { return {4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3}; }

    Array2D<float> coord;
    Graph gr;
};

LoopLimits bounds(float variance, float intervar) {
    LoopLimits limits;
    limits.variance = variance;
    limits.intervar = intervar;
    return limits;
}

const testing_support::CapturedLog quiet;

void expectScores(const LoopScores& ver, const LoopScores& expected) {
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(ver[i], expected[i], 1e-6f);
    }
}

} // namespace

TEST(SingleMapDetector, scoresAFourNodeCycleAgainstEvenProgression) {
    const Squares sq({0.0f});
    const std::vector<int> cycle = sq.cycle(0);
    const struct {
        const char* name;
        std::vector<float> lat;
        float intervar;
        std::vector<float> phases;
        LoopScores scores;
        int loopCount;
    } cases[] = {
        {"with the edges", {0, 50, 100, 150}, 0.3f, {0, 50, 100, 200}, {0.125f, 0.25f, 1.0f}, 1},
        {"intervar at the bound",
         {0, 50, 100, 150},
         0.25f,
         {0, 50, 100, 200},
         {0.125f, 0.25f, 1.0f},
         0},
        {"against the edges",
         {0, 150, 100, 50},
         0.5f,
         {0, 150, 100, 200},
         {std::sqrt(3125.0f) / 200.0f, 0.5f, -1.0f / 200.0f},
         0},
        {"against the edges, deviation beyond the bound",
         {0, 150, 100, 50},
         0.4f,
         {0, 150, 100, 200},
         {1.0f, 0.5f, -1.0f / 200.0f},
         0},
        {"a time before the first node's",
         {100, 150, 0, 50},
         0.3f,
         {0, 50, 100, 200},
         {0.125f, 0.25f, 1.0f},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MapPoints points = fixtures::timesOnly(c.lat);
        SingleMapDetector detector(200, points, bounds(0.3f, c.intervar), quiet.log());
        const std::vector<float> phases = detector.checkPhase(cycle.data(), 4);
        EXPECT_EQ(phases, c.phases);
        expectScores(detector.checkPhaseVariance(cycle.data(), 4, 40.0f, phases.data(), sq.gr),
                     c.scores);
        detector.addLoop(cycle.data(), 4, 40.0f, sq.gr);
        EXPECT_EQ(detector.getLoopCount(), c.loopCount);
        EXPECT_EQ(detector.getMinVar(), c.loopCount == 1 ? 0.125f * 0.25f : 500.0f);
    }
}

TEST(SingleMapDetector, storesTheAcceptedLoopWithItsCentreAndScores) {
    const Squares sq({0.0f});
    const std::vector<int> cycle = sq.cycle(0);
    const std::vector<float> lat{0, 50, 100, 150};
    const MapPoints points = fixtures::timesOnly(lat);
    SingleMapDetector detector(200, points, bounds(0.3f, 0.3f), quiet.log());
    detector.addLoop(cycle.data(), 4, 40.0f, sq.gr);
    const std::vector<Loop>& loops = detector.getLoops();
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0].getCore(), (Vec3{5.0f, 5.0f, 0.0f}));
    EXPECT_EQ(loops[0].getLength(), 40.0f);
    EXPECT_EQ(loops[0].getVariance(), 0.125f);
    EXPECT_EQ(loops[0].getIntervar(), 0.25f);
    EXPECT_EQ(loops[0].getRange(), 1.0f);
    EXPECT_EQ(std::vector<int>(loops[0].cycle().begin(), loops[0].cycle().end()), cycle);
    EXPECT_TRUE(isEndOfLoops(loops[1]));
}

TEST(SingleMapDetector, keepsTheDuplicateWithTheSmallerDeviationProduct) {
    // Square 1 scores a larger product than square 0 (one phase 10 off).
    const std::vector<float> lat{0, 50, 100, 150, 0, 60, 100, 150};
    const struct {
        float offset;
        std::vector<int> order;
        int loopCount;
        std::vector<int> firstNodes;
    } cases[] = {
        {0.99f, {0, 1}, 1, {0}},
        {0.99f, {1, 0}, 1, {0}},
        {1.0f, {0, 1}, 2, {0, 4}},
        {1.0f, {1, 0}, 2, {4, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " first " << c.order[0]);
        const Squares sq({0.0f, c.offset});
        const MapPoints points = fixtures::timesOnly(lat);
        SingleMapDetector detector(200, points, bounds(0.3f, 0.3f), quiet.log());
        for (int k : c.order) {
            const std::vector<int> cycle = sq.cycle(k);
            detector.addLoop(cycle.data(), 4, 40.0f, sq.gr);
        }
        EXPECT_EQ(detector.getLoopCount(), c.loopCount);
        std::vector<int> firstNodes;
        for (int i = 0; i < detector.getLoopCount(); ++i) {
            firstNodes.push_back(detector.getLoop(i).getNode(0));
            EXPECT_EQ(detector.getLoop(i).getAmount(), 0);
        }
        EXPECT_EQ(firstNodes, c.firstNodes);
        EXPECT_TRUE(isEndOfLoops(detector.getLoop(detector.getLoopCount())));
    }
}

TEST(TimeSeriesDetector, phasesTakeTheNextActivationOfNodesThatFiredBefore) {
    Array2D<float> ats(3, 2, 0.0f);
    const float rows[3][2] = {{1000, 1200}, {990, 1190}, {1040, 1240}};
    for (int i = 0; i < 3; ++i) {
        ats[i][0] = rows[i][0];
        ats[i][1] = rows[i][1];
    }
    const TimeSeriesDetector detector(3, ats, LoopLimits{});
    const int cycle[3] = {0, 1, 2};
    EXPECT_EQ(detector.checkPhase(cycle, 3), (std::vector<float>{0, 190, 40}));
}

TEST(TimeSeriesDetector, scoresAgainstTheLocalCycleLength) {
    const Squares sq({0.0f});
    const std::vector<int> cycle = sq.cycle(0);
    const struct {
        const char* name;
        std::vector<float> first;
        LoopScores scores;
        int loopCount;
    } cases[] = {
        // Cycle time 200 from node 0's own pair; one phase 10 late.
        {"one deviation", {1000, 1060, 1100, 1150}, {0.025f, 0.05f, 0.75f}, 1},
        // Even progression scores 0, which is not accepted.
        {"no deviation", {1000, 1050, 1100, 1150}, {0.0f, 0.0f, 0.75f}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Array2D<float> ats(4, 2, 0.0f);
        for (int i = 0; i < 4; ++i) {
            ats[i][0] = c.first[static_cast<std::size_t>(i)];
            ats[i][1] = c.first[static_cast<std::size_t>(i)] + (i == 0 ? 200.0f : 180.0f);
        }
        TimeSeriesDetector detector(4, ats, bounds(0.3f, 0.3f));
        const std::vector<float> phases = detector.checkPhase(cycle.data(), 4);
        expectScores(detector.checkPhaseVariance(cycle.data(), 4, 40.0f, phases.data(), sq.gr),
                     c.scores);
        detector.addLoop(cycle.data(), 4, 40.0f, sq.gr);
        EXPECT_EQ(detector.getLoopCount(), c.loopCount);
    }
}

TEST(TimeSeriesDetector, keepsTheShorterDuplicateAndCountsTheMeetings) {
    Array2D<float> ats(8, 2, 0.0f);
    const float first[4] = {1000, 1060, 1100, 1150};
    for (int i = 0; i < 8; ++i) {
        ats[i][0] = first[i % 4];
        ats[i][1] = first[i % 4] + 200.0f;
    }
    const struct {
        const char* name;
        float offset;
        float secondLength;
        int loopCount;
        int firstNode;
        int amount;
    } cases[] = {
        {"equal length", 0.99f, 40.0f, 1, 0, 1},
        {"shorter", 0.99f, 39.0f, 1, 4, 1},
        {"longer", 0.99f, 41.0f, 1, 0, 1},
        {"centres 1 apart", 1.0f, 39.0f, 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Squares sq({0.0f, c.offset});
        TimeSeriesDetector detector(8, ats, bounds(0.3f, 0.3f));
        detector.addLoop(sq.cycle(0).data(), 4, 40.0f, sq.gr);
        detector.addLoop(sq.cycle(1).data(), 4, c.secondLength, sq.gr);
        EXPECT_EQ(detector.getLoopCount(), c.loopCount);
        EXPECT_EQ(detector.getLoop(0).getNode(0), c.firstNode);
        EXPECT_EQ(detector.getLoop(0).getAmount(), c.amount);
    }
    // A third meeting adds to the count of the record that stays.
    const Squares sq({0.0f, 0.5f});
    TimeSeriesDetector detector(8, ats, bounds(0.3f, 0.3f));
    for (int k : {0, 1, 1}) {
        detector.addLoop(sq.cycle(k).data(), 4, 40.0f, sq.gr);
    }
    EXPECT_EQ(detector.getLoop(0).getAmount(), 2);
}

TEST(SourceDetector, checkPhaseRange) {
    const struct {
        std::vector<float> phases;
        float range;
    } cases[] = {
        {{0, 10, 10}, -1.0f},
        {{0, 10, 20}, 20.0f},
        {{0, 30, 20, 50}, -1.0f},
        {{5}, 0.0f},
        {{0, std::numeric_limits<float>::quiet_NaN(), 20}, 20.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.phases));
        EXPECT_EQ(
            SourceDetector::checkPhaseRange(c.phases.data(), static_cast<int>(c.phases.size())),
            c.range);
    }
}
