#pragma once

#include "front/front.h"
#include "graph/graph.h"
#include "input/points.h"
#include "log/log.h"
#include "settings/parameters.h"

#include <span>
#include <vector>

// The base front of a single map: puts the measured activation times onto the mesh, marks the
// mesh points near scar (measured points without a time) and interpolates along the edges of the
// activation graph, so that the mesh points between measured points receive times too.
//
// Measured points are the nodes of the activation graph handed to fillFromGraph; mesh points are
// the mesh file's points.
class Basefront : public Front {
public:
    Basefront(int measuredPoints, int meshPoints, int cycleLength);

    // Puts every measured time (not-a-number included) onto the measured point's mesh point,
    // then marks as scar (not-a-number) every mesh point nearer than `scarSphere` to a measured
    // point without a time, measured from that point's own coordinates in `measuredCoord`.
    void mapScarToMesh(const Array2D<float>& measuredCoord, float scarSphere);
    // The edge lists of the measured points: per point the targets of its edges of value 1,
    // ascending, each with the default weight.
    void fillFromGraph(const Graph& wg);
};

// The points of `mesh` (#V by 3) whose time in `times` (#V) is a number of at least 0, in mesh
// order, with those times.
MapPoints timedMeshPoints(const Array2D<float>& mesh, std::span<const float> times);

// What the base front makes of a single map: the point sets the loop and focal searches and the
// mesh fields work on.
struct PreparedMap {
    // Per mesh point its time after the base front's filling: NaN marks scar.
    std::vector<float> meshTimes;
    // Every mesh point that received a time of at least 0, in mesh order.
    MapPoints timedMesh;
    // The timed mesh thinned so that no two kept points lie close in both space and time: the
    // reduced map the searches run on.
    MapPoints reduced;
    // The parameters as the mapping system chooses them for the size of the timed mesh and
    // then of the reduced map: what the stages after this one use.
    Parameters parameters;
};

// The base front's whole preparation of the single map `measured` (the thinned input map, the
// nodes of the weighted activation graph `wg`) on `mesh`, with the parameters `p` of the run so
// far and the mapping system `mode`. Logs the sizes of the point sets it makes.
PreparedMap prepareMap(const MapPoints& measured, const MapPoints& mesh, const Graph& wg,
                       int period, const Parameters& p, int mode, const Log& log);
