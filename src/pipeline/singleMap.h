#pragma once

#include "output/runContext.h"
#include "pipeline/stageObserver.h"
#include "settings/options.h"
#include "settings/parameters.h"

// Analyses one activation map whose rhythm repeats with the cycle length `o.period`, reading
// from and writing to the case folder of `run`. The stages, in order, and the records they hand
// on:
//   reading       the map file                                  -> map (MapPoints)
//   reduction     thinning in space and time                    -> thinned map
//   graphs        neighbour and weighted activation graphs      -> graphs of the thinned map
//   reading       the mesh file                                 -> mesh (MapPoints)
//   base front    times onto the mesh, thinning on the mesh     -> PreparedMap (timed mesh,
//                                                                  reduced map, parameters)
//   loop sweep    loop search on the reduced map                -> loops, search graphs
//   focal sweep   focal search on the reduced map               -> focal arrows
//   writing       result, scar, reduced-map and graph files
//   graphs        weighted graphs of the reduced map
//   wavefront     loop band and wavefront on the timed mesh     -> MeshFields (two)
//   writing       the display files
// Each parameter change is a new Parameters value handed to the stages after it. Returns the
// parameters of the searches and the mesh fields, as the run finally chose them.
Parameters runSingleMap(const Options& o, const RunContext& run, StageObserver* observer = nullptr);
