#include "detect/mapFixtures.h"
#include "detect/singleMapDetector.h"
#include "front/basefront.h"
#include "graph/neighbourGraph.h"
#include "graph/weightedGraph.h"
#include "output/resultFiles.h"
#include "support/testSupport.h"

#include <gtest/gtest.h>

using testing_support::CapturedLog;

// The single-map searches on the reduced point set of a real base front, prepared as the
// single-map run prepares it, from a rotor map measured on a sphere and a denser mesh of it.
TEST(BasefrontSearch, findsTheRotorOnTheReducedPointSet) {
    const Array2D<float> measured = fixtures::spherePoints(800, 25.0f);
    const std::vector<float> measuredAt = fixtures::rotorTimes(measured, 200.0f);
    const Array2D<float> mesh = fixtures::spherePoints(3000, 25.0f);
    const int n = measured.rows();
    const CapturedLog captured;
    const Log& log = captured.log();
    const Parameters p = withGenericBands(Parameters{}, n, log);

    const MapPoints measuredMap{measured, measuredAt};
    const MapPoints meshMap{mesh, std::vector<float>(static_cast<std::size_t>(mesh.rows()), -1.0f)};
    const Graph nb =
        graph::createNeighboursGraph(measuredMap.coords, measuredMap.times.data(), n, 10.0f);
    Graph wg = graph::createWeightedFrontGraph(nb, 0, n, 200, p, log);
    wg.trimEdges(10);
    const PreparedMap prepared = prepareMap(measuredMap, meshMap, wg, 200, p, 0, log);
    const MapPoints& reduced = prepared.reduced;
    ASSERT_GT(reduced.count(), 200);

    SingleMapDetector detector(200, reduced, LoopLimits{}, log);
    detector.findLoopsSingle(prepared.parameters, {10.0f, 40, 0.2f, 2.0f});
    detector.findFocals(prepared.parameters, 0.0f);
    EXPECT_NE(captured.text().find("[KAVRO] Finding cycles with aop " +
                                   std::to_string(reduced.count()) +
                                   " for single fixed parameters"),
              std::string::npos);

    ASSERT_GT(detector.getLoopCount(), 0);
    ASSERT_FALSE(isEndOfLoops(detector.getLoop(0)));
    for (const Loop& l : detector.getLoops()) {
        if (isEndOfLoops(l)) {
            break;
        }
        SCOPED_TRACE(loopLine(l));
        for (int i = 0; i < l.getSize(); ++i) {
            ASSERT_LT(l.getNode(i), reduced.count());
            if (i > 0) {
                EXPECT_GT(l.getPhase(i), l.getPhase(i - 1));
            }
        }
        EXPECT_NEAR(fixtures::windingAroundZ(reduced.coords, l.cycle()), 1.0, 1e-6);
    }
    // Activation circulates without a start: no slice of the cycle is left without entry.
    EXPECT_EQ(detector.getFocalCount(), 0);
}
