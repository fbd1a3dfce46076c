#include "front/basefront.h"
#include "frontFixtures.h"
#include "graph/graph.h"
#include "settings/parameters.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace front_fixtures;

namespace {

class ProbeBasefront : public Basefront {
public:
    using Basefront::Basefront;
    void setAt(int i, float t) { atMesh[static_cast<std::size_t>(i)] = t; }
};

std::vector<float> timesOf(const Front& front) {
    return {front.getAtMesh().begin(), front.getAtMesh().end()};
}

void expectTimes(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_TRUE(sameValue(actual[i], expected[i])) << "point " << i << ": " << actual[i];
    }
}

std::vector<float> rowsOf(const Array2D<float>& a) {
    return {a.data(), a.data() + static_cast<std::ptrdiff_t>(a.rows()) * a.cols()};
}

} // namespace

TEST(Basefront, mapScarToMeshMarksMeshPointsNearerThanScarSphereAfterAllTimesAreSet) {
    // Mesh: 0, 3, 6.4, 6.5, 10 on the x axis. The scar point at 0.5 comes first; the point at 3
    // sets its time before the scar is marked and still loses it.
    const Array2D<float> mesh = line({0, 3, 6.4f, 6.5f, 10});
    const Array2D<float> measured = line({0.5f, 3, 10});
    Basefront front(3, 5, 200);
    front.init(mesh, std::vector<float>{noTime, 20, 50});
    front.mapToMesh(measured);
    front.mapScarToMesh(measured, 6.0f);
    // 6.4 is 5.9 from the scar point (but 6.4 from its mesh point); 6.5 is exactly 6 from it.
    expectTimes(timesOf(front), {noTime, noTime, noTime, -1, 50});
}

TEST(Basefront, preprocessInterpolatesAlongTheGraphEdgesPadsAndReduces) {
    // Mesh: 0..8 on the x axis and one far point; measured points at 0 (time 10) and 8 (time
    // 50). Only edges of value 1 count: the weighted edge back from 8 to 0 is left out.
    const Array2D<float> mesh = line({0, 1, 2, 3, 4, 5, 6, 7, 8, 100});
    const Array2D<float> measured = line({0, 8});
    Graph wg(2);
    wg.setEdge(0, 1);
    wg.incrementEdge(1, 0);
    wg.incrementEdge(1, 0);
    Basefront front(2, mesh.rows(), 200);
    front.init(mesh, std::vector<float>{10, 50});
    front.mapToMesh(measured);
    front.mapScarToMesh(measured, 6.0f);
    Parameters p(0);

    testing::internal::CaptureStdout();
    front.preprocess(wg, p, 0);
    const std::string out = testing::internal::GetCapturedStdout();

    expectTimes(timesOf(front), {10, 15, 20, 25, 30, 35, 40, 45, 50, -1});
    EXPECT_FLOAT_EQ(front.getSpeed(1)[0], 0.2f);
    EXPECT_EQ(front.getAopNew(), 9);
    EXPECT_EQ(std::vector<float>(front.getAtNew(), front.getAtNew() + 9),
              (std::vector<float>{10, 15, 20, 25, 30, 35, 40, 45, 50}));
    EXPECT_EQ(front.getCoordNew(8)[0], 8.0f);
    // Times 5 per unit of length against a tolerance of 7 in time and space: every other
    // point stays.
    EXPECT_EQ(front.getAopReduced(), 5);
    EXPECT_EQ(std::vector<float>(front.getAtReduced(), front.getAtReduced() + 5),
              (std::vector<float>{10, 20, 30, 40, 50}));
    EXPECT_EQ(rowsOf(front.getCoordReduced()),
              (std::vector<float>{0, 0, 0, 2, 0, 0, 4, 0, 0, 6, 0, 0, 8, 0, 0}));
    EXPECT_NE(out.find("[DEBUG] Valid AT count: 9\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[DEBUG] Reduced aop: 5\n"), std::string::npos) << out;
}

TEST(Basefront, aMeasuredTimeUnderScarComesBackOnlyThroughAnOutgoingEdge) {
    // Q0 (time 10) at mesh point 0 has an edge to Q1 (time 30) at mesh point 2, Q1 one to Q2
    // (time 40) at mesh point 3, Q2 none. Two scar points cover mesh points 0 and 3.
    const Array2D<float> mesh = line({0, 4, 8, 20, 24});
    const Array2D<float> measured =
        points({{0, 0, 0}, {8, 0, 0}, {20, 0, 0}, {0, -2, 0}, {20, -2, 0}});
    Graph wg(5);
    wg.setEdge(0, 1);
    wg.setEdge(1, 2);
    Basefront front(5, 5, 200);
    front.init(mesh, std::vector<float>{10, 30, 40, noTime, noTime});
    front.mapToMesh(measured);
    front.mapScarToMesh(measured, 3.0f);
    expectTimes(timesOf(front), {noTime, -1, 30, noTime, -1});

    Parameters p(0);
    front.preprocess(wg, p, 0);
    // Mesh point 0 is back at 10, but its chain was not laid (its time was missing when the
    // chain was searched); mesh point 1 is padded from the lower of two equally near sources.
    expectTimes(timesOf(front), {10, 10, 30, noTime, -1});
    EXPECT_EQ(front.getAopNew(), 3);
}

TEST(Basefront, preprocessRechoosesTheParametersForTheNewAndTheReducedSet) {
    // 300 measured points on 300 mesh points one apart, all at time 5, no edges. Mode 1 sets a
    // spherical distance of 10 for the new set (the reduction keeps every tenth point) and the
    // distances of the band below 300 points for the reduced set.
    const int n = 300;
    Array2D<float> mesh(n, 3, 0.0f);
    for (int i = 0; i < n; ++i) {
        mesh[i][0] = static_cast<float>(i);
    }
    Graph wg(n);
    Basefront front(n, n, 200);
    front.init(mesh, std::vector<float>(n, 5.0f));
    front.mapToMesh(mesh);
    front.mapScarToMesh(mesh, 6.0f);
    Parameters p(1);
    front.preprocess(wg, p, 1);
    EXPECT_EQ(front.getAopNew(), 300);
    EXPECT_EQ(front.getAopReduced(), 30);
    EXPECT_EQ(front.getCoordReduced(1)[0], 10.0f);
    EXPECT_EQ(p.frontDistance, 18.0f);
    EXPECT_EQ(p.sphericalDistance, 10.0f);
}

TEST(Basefront, cleanMeshKeepsEveryPointWithATimeOfAtLeastZero) {
    const Array2D<float> mesh = line({0, 1, 2, 3, 4, 5});
    ProbeBasefront front(0, 6, 200);
    front.init(mesh, std::span<const float>());
    const std::vector<float> times{0, -1, -0.5f, noTime, 3, -1000};
    for (int i = 0; i < 6; ++i) {
        front.setAt(i, times[static_cast<std::size_t>(i)]);
    }
    front.cleanMesh();
    ASSERT_EQ(front.getAopNew(), 2);
    EXPECT_EQ(front.getAtNew(0), 0.0f);
    EXPECT_EQ(front.getAtNew(1), 3.0f);
    EXPECT_EQ(rowsOf(front.getCoordNew()), (std::vector<float>{0, 0, 0, 4, 0, 0}));
}

TEST(Basefront, reduceSphericalKeepsAPointUnlessAKeptEarlierPointIsCloseInSpaceAndTime) {
    struct Case {
        std::string name;
        Array2D<float> mesh;
        std::vector<float> times;
        float sphericalTime, sphericalDistance;
        std::vector<int> keys;
    };
    const std::vector<Case> cases = {
        {"equal time and place: only the first", line({2, 2}), {4, 4}, 8, 8, {1, 0}},
        {"7 apart, 3 apart in time, distance 8", line({0, 7}), {0, 3}, 8, 8, {1, 0}},
        {"7 apart, 3 apart in time, distance 7", line({0, 7}), {0, 3}, 8, 7, {1, 1}},
        {"3 apart in time, time tolerance 3", line({0, 1}), {0, 3}, 3, 8, {1, 1}},
        {"a time tolerance of 0 keeps everything", line({0, 0, 0}), {1, 1, 1}, 0, 8, {1, 1, 1}},
        {"only kept points count", line({0, 5, 10}), {1, 1, 1}, 8, 6, {1, 0, 1}},
        {"point 0 is always kept", line({0}), {1}, 8, 8, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.mesh.rows();
        ProbeBasefront front(0, n, 200);
        front.init(c.mesh, std::span<const float>());
        for (int i = 0; i < n; ++i) {
            front.setAt(i, c.times[static_cast<std::size_t>(i)]);
        }
        front.cleanMesh();
        std::vector<int> keys(static_cast<std::size_t>(n), 0);
        const int kept = front.reduceSpherical(keys, c.sphericalTime, c.sphericalDistance);
        EXPECT_EQ(keys, c.keys);
        int expectedKept = 0;
        for (const int key : c.keys) {
            expectedKept += key;
        }
        EXPECT_EQ(kept, expectedKept);
    }
}

TEST(Basefront, anEmptyNewSetLeavesEmptyPointSetsAndOneWarning) {
    struct Case {
        std::string name;
        Array2D<float> mesh;
    };
    // A mesh whose only point lies under scar, and no mesh at all (a missing mesh file).
    const std::vector<Case> cases = {{"all scar", line({0})}, {"no mesh", Array2D<float>()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Array2D<float> measured = line({0.5f, 1.5f});
        Graph wg(2);
        wg.setEdge(0, 1);
        Basefront front(2, c.mesh.rows(), 200);
        front.init(c.mesh, std::vector<float>{noTime, 30});
        front.mapToMesh(measured);
        front.mapScarToMesh(measured, 6.0f);
        Parameters p(1);
        testing::internal::CaptureStdout();
        front.preprocess(wg, p, 1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(front.getAopNew(), 0);
        EXPECT_EQ(front.getAopReduced(), 0);
        EXPECT_EQ(front.getCoordNew().rows(), 0);
        EXPECT_EQ(front.getCoordReduced().rows(), 0);
        const std::string warning = "[WARNING] No mesh point received an activation time";
        const std::size_t first = out.find(warning);
        EXPECT_NE(first, std::string::npos) << out;
        EXPECT_EQ(out.find(warning, first + 1), std::string::npos) << out;
    }
}
