#include "detect/singleMapDetector.h"
#include "front/basefront.h"
#include "graph/graphFactory.h"
#include "mapFixtures.h"

#include <gtest/gtest.h>

// The single-map searches on the reduced point set of a real base front, prepared as the
// single-map run prepares it, from a rotor map measured on a sphere and a denser mesh of it.
TEST(BasefrontSearch, findsTheRotorOnTheReducedPointSet) {
    const Array2D<float> measured = fixtures::spherePoints(800, 25.0f);
    const std::vector<float> measuredAt = fixtures::rotorTimes(measured, 200.0f);
    const Array2D<float> mesh = fixtures::spherePoints(3000, 25.0f);
    Options o;
    o.period = 200;
    o.maxDist = 10.0f;
    o.aop = measured.rows();
    Parameters p(0);
    p.preprocess(o.aop);

    const Graph nb = graph::createNeighboursGraph(measured, measuredAt.data(), o.aop, o.maxDist);
    Graph wg = graph::createWeightedFrontGraph(nb, o, p);
    wg.trimEdges(10);
    Basefront front(o.aop, mesh.rows(), o.period);
    front.init(mesh, measuredAt.data());
    front.mapToMesh(measured);
    front.mapScarToMesh(measured, p.scarSphere);
    front.preprocess(wg, p, 0);
    ASSERT_GT(front.getAopReduced(), 200);

    testing::internal::CaptureStdout();

    SourceFactoryReg sofa(o.period, front.getAopReduced(), front.getAtReduced(), o);
    sofa.findLoopsSingle(front, p, o);
    sofa.findFocals(front, p, o.shift);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[KAVRO] Finding cycles with aop " + std::to_string(front.getAopReduced()) +
                       " for single fixed parameters"),
              std::string::npos);

    ASSERT_GT(sofa.getLoopCount(), 0);
    ASSERT_FALSE(isEndOfLoops(sofa.getLoop(0)));
    for (const Loop& l : sofa.getLoops()) {
        if (isEndOfLoops(l)) {
            break;
        }
        SCOPED_TRACE(l.line());
        for (int i = 0; i < l.getSize(); ++i) {
            ASSERT_LT(l.getNode(i), front.getAopReduced());
            if (i > 0) {
                EXPECT_GT(l.getPhase(i), l.getPhase(i - 1));
            }
        }
        EXPECT_NEAR(fixtures::windingAroundZ(front.getCoordReduced(), l.cycle()), 1.0, 1e-6);
    }
    // Activation circulates without a start: no slice of the cycle is left without entry.
    EXPECT_EQ(sofa.getFocalCount(), 0);
}
