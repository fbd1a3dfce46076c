#pragma once

#include "engineRun.h"
#include "random.h"
#include "sampling.h"
#include "truth.h"

#include <string>
#include <vector>

namespace validate {

// The scenarios: the six of the accuracy table first (their case numbers, and so their random
// numbers, come first), then those of the robustness table.
enum class Scenario {
    sphereFocal,
    atriumSlow,
    atriumBlock,
    atriumTwo,
    sphereOrifice,
    sphereLine,
    // A ventricle-like mesh with the defects of clinical meshes (see meshDefects.h); the truth
    // and the map come from the clean anatomy. One focus at 0.4 to 0.8 mm/ms.
    ventricleFocal,
    // The same mesh with a scar hole of 5 to 8 mm radius in the free wall as the circuit's
    // obstacle H1, and the base or a second scar hole as H2 (see lineOfBlock.h). The cycles
    // collide at H2, whose rim then sweeps the whole cycle like H1's. The vertices are numbered
    // in a random order, as in exported meshes (the ranking orders equal scores by vertex
    // number, so the icosphere's order would decide every tie the same way for a pair of
    // obstacles).
    ventricleReentry,
    // The atrium mesh, H1 and H2 two of its orifices at random, numbered likewise.
    atriumReentry,
    // Focal maps (sphere and atrium by turns) with displaced points, points stacked on
    // vertices and isolated early points in data gaps.
    clinicalDefects,
    // Focal maps whose late part was annotated against a changed reference (a seam where early
    // meets late).
    referenceSeam,
    // Focal maps at cycle lengths of 1.05 to 5 times their span.
    focalCycle,
    // Small noisy maps on random meshes, with or without triangles.
    randomSmall,
};

struct ScenarioInfo {
    Scenario scenario;
    const char* name;
    bool accuracy;  // a scenario of the accuracy table
    int caseFactor; // cases per --cases
};
const std::vector<ScenarioInfo>& allScenarios();
Pattern patternOf(Scenario s);

// The accuracy table's case as the engine gets it.
EngineCase accuracyEngineCase(const Case& c, const Sampled& s, int number);

// Case k of a robustness scenario.
EngineCase makeRobustnessCase(Scenario s, int k, int number, Random& rnd);

} // namespace validate
