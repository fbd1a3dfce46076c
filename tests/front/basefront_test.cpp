#include "front/basefront.h"
#include "frontFixtures.h"
#include "graph/graph.h"
#include "settings/parameters.h"
#include "support/testSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace front_fixtures;

namespace {

using testing_support::CapturedLog;

void expectTimes(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_TRUE(sameValue(actual[i], expected[i])) << "point " << i << ": " << actual[i];
    }
}

std::vector<float> rowsOf(const Array2D<float>& a) {
    return {a.data(), a.data() + static_cast<std::ptrdiff_t>(a.rows()) * a.cols()};
}

// A mesh without times of its own, as the mesh file gives it.
MapPoints meshOf(Array2D<float> coords) {
    const int n = coords.rows();
    return MapPoints{std::move(coords), std::vector<float>(static_cast<std::size_t>(n), -1.0f)};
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
    expectTimes({front.getMeshTimes().begin(), front.getMeshTimes().end()},
                {noTime, noTime, noTime, -1, 50});
}

TEST(Basefront, prepareMapInterpolatesAlongTheGraphEdgesPadsAndReduces) {
    // Mesh: 0..8 on the x axis and one far point; measured points at 0 (time 10) and 8 (time
    // 50). Only edges of value 1 count: the weighted edge back from 8 to 0 is left out.
    const MapPoints mesh = meshOf(line({0, 1, 2, 3, 4, 5, 6, 7, 8, 100}));
    const MapPoints measured{line({0, 8}), {10, 50}};
    Graph wg(2);
    wg.setEdge(0, 1);
    wg.incrementEdge(1, 0);
    wg.incrementEdge(1, 0);
    CapturedLog captured;
    const PreparedMap prepared =
        prepareMap(measured, mesh, wg, 200, Parameters{}, 0, captured.log());

    expectTimes(prepared.meshTimes, {10, 15, 20, 25, 30, 35, 40, 45, 50, -1});
    EXPECT_EQ(prepared.timedMesh.times, (std::vector<float>{10, 15, 20, 25, 30, 35, 40, 45, 50}));
    EXPECT_EQ(prepared.timedMesh.coords[8][0], 8.0f);
    // Times 5 per unit of length against a tolerance of 7 in time and space: every other
    // point stays.
    EXPECT_EQ(prepared.reduced.times, (std::vector<float>{10, 20, 30, 40, 50}));
    EXPECT_EQ(rowsOf(prepared.reduced.coords),
              (std::vector<float>{0, 0, 0, 2, 0, 0, 4, 0, 0, 6, 0, 0, 8, 0, 0}));
    EXPECT_EQ(prepared.parameters, Parameters{});
    EXPECT_EQ(captured.text(), "[DEBUG] Valid AT count: 9\n[DEBUG] Reduced aop: 5\n");
}

TEST(Basefront, aMeasuredTimeUnderScarComesBackOnlyThroughAnOutgoingEdge) {
    // Q0 (time 10) at mesh point 0 has an edge to Q1 (time 30) at mesh point 2, Q1 one to Q2
    // (time 40) at mesh point 3, Q2 none. Two scar points cover mesh points 0 and 3.
    const MapPoints mesh = meshOf(line({0, 4, 8, 20, 24}));
    const MapPoints measured{points({{0, 0, 0}, {8, 0, 0}, {20, 0, 0}, {0, -2, 0}, {20, -2, 0}}),
                             {10, 30, 40, noTime, noTime}};
    Graph wg(5);
    wg.setEdge(0, 1);
    wg.setEdge(1, 2);
    Parameters p;
    p.scarSphere = 3.0f;
    CapturedLog captured;
    const PreparedMap prepared = prepareMap(measured, mesh, wg, 200, p, 0, captured.log());
    // Mesh point 0 is back at 10, but its chain was not laid (its time was missing when the
    // chain was searched); mesh point 1 is padded from the lower of two equally near sources.
    expectTimes(prepared.meshTimes, {10, 10, 30, noTime, -1});
    EXPECT_EQ(prepared.timedMesh.count(), 3);
}

TEST(Basefront, prepareMapRechoosesTheParametersForTheTimedMeshAndTheReducedMap) {
    // 300 measured points on 300 mesh points one apart, all at time 5, no edges. Mode 1 sets a
    // spherical distance of 10 for the timed mesh (the thinning keeps every tenth point) and
    // the distances of the band below 300 points for the reduced map.
    const int n = 300;
    Array2D<float> coords(n, 3, 0.0f);
    for (int i = 0; i < n; ++i) {
        coords[i][0] = static_cast<float>(i);
    }
    const MapPoints measured{coords, std::vector<float>(n, 5.0f)};
    const MapPoints mesh = meshOf(coords);
    const Graph wg(n);
    CapturedLog captured;
    const Parameters p{};
    const PreparedMap prepared = prepareMap(measured, mesh, wg, 200, p, 1, captured.log());
    EXPECT_EQ(prepared.timedMesh.count(), 300);
    EXPECT_EQ(prepared.reduced.count(), 30);
    EXPECT_EQ(prepared.reduced.coords[1][0], 10.0f);
    EXPECT_EQ(prepared.parameters.frontDistance, 18.0f);
    EXPECT_EQ(prepared.parameters.sphericalDistance, 10.0f);
    EXPECT_EQ(p, Parameters{}) << "the parameters handed in stay as they are";
    EXPECT_EQ(captured.text(), "[DEBUG] Valid AT count: 300\n"
                               "[DEBUG] Updating CARTO parameters for calculation\n"
                               "[DEBUG] Reduced aop: 30\n"
                               "[DEBUG] Updating CARTO parameters for calculation\n");
}

TEST(Basefront, timedMeshPointsKeepEveryPointWithATimeOfAtLeastZero) {
    const Array2D<float> mesh = line({0, 1, 2, 3, 4, 5});
    const std::vector<float> times{0, -1, -0.5f, noTime, 3, -1000};
    const MapPoints timed = timedMeshPoints(mesh, times);
    EXPECT_EQ(timed.times, (std::vector<float>{0.0f, 3.0f}));
    EXPECT_EQ(rowsOf(timed.coords), (std::vector<float>{0, 0, 0, 4, 0, 0}));
}

TEST(Basefront, anEmptyTimedMeshLeavesEmptyPointSetsAndOneWarning) {
    struct Case {
        std::string name;
        Array2D<float> mesh;
    };
    // A mesh whose only point lies under scar, and no mesh at all (a missing mesh file).
    const std::vector<Case> cases = {{"all scar", line({0})}, {"no mesh", Array2D<float>()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MapPoints measured{line({0.5f, 1.5f}), {noTime, 30}};
        Graph wg(2);
        wg.setEdge(0, 1);
        CapturedLog captured;
        const PreparedMap prepared =
            prepareMap(measured, meshOf(c.mesh), wg, 200, Parameters{}, 1, captured.log());
        const std::string out = captured.text();
        EXPECT_EQ(prepared.timedMesh.count(), 0);
        EXPECT_EQ(prepared.reduced.count(), 0);
        const std::string warning = "[WARNING] No mesh point received an activation time";
        const std::size_t first = out.find(warning);
        EXPECT_NE(first, std::string::npos) << out;
        EXPECT_EQ(out.find(warning, first + 1), std::string::npos) << out;
    }
}
