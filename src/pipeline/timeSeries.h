#pragma once

#include "output/runContext.h"
#include "pipeline/stageObserver.h"
#include "settings/options.h"
#include "settings/parameters.h"

// Analyses a series of activation times per point, one time window after the other, reading
// from and writing to the case folder of `run`. Before the windows: reading (the series and the
// mesh, -> SeriesPoints), graphs (the neighbour graph of the measured points), writing (copies
// of the point and mesh files). Then every window start t, on the worker threads:
//   graphs        the window's activation graph                  -> front graph
//   loop search   loops of the window                            -> loops
//   focal search  focal sources of the window                    -> focal arrows
//   writing       the window's result and graph files
//   wavefront     (with --front) loop band and wavefront         -> MeshFields (two)
//   writing       the window's display files
// Returns the parameters of the windows.
Parameters runTimeSeries(const Options& o, const RunContext& run,
                         StageObserver* observer = nullptr);
