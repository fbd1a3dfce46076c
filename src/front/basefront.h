#pragma once

#include "core/arrays.h"
#include "front/front.h"
#include "graph/graph.h"
#include "settings/parameters.h"

#include <span>
#include <vector>

// The base front of a single map: puts the measured activation times onto the mesh, marks the
// mesh points near scar (measured points without a time), interpolates along the edges of the
// activation graph, pads the gaps, keeps every mesh point that ends up with a valid time (the
// new point set, in mesh order) and thins that set so that no two kept points lie close in both
// space and time (the reduced point set). The loop and focal search run on the reduced set.
//
// Measured points are the nodes of the activation graph handed to preprocess; mesh points are
// the mesh file's points. The new and reduced point sets are owned (own copies of coordinates
// and times) and empty until preprocess has run; whoever borrows them (a wavefront's mesh, a
// detector's times) must be gone before the base front.
class Basefront : public Front {
public:
    Basefront(int aopCount, int meshCount, int cycleLength);

    // Puts every measured time (not-a-number included) onto the measured point's mesh point,
    // then marks as scar (not-a-number) every mesh point nearer than `scarSphere` to a measured
    // point without a time, measured from that point's own coordinates in `measuredCoord`.
    void mapScarToMesh(const Array2D<float>& measuredCoord, float scarSphere);
    // The edge lists of the measured points: per point the targets of its edges of value 1,
    // ascending, each with the default weight.
    void fillFromGraph(const Graph& wg);
    // The whole preparation: edges, interpolation, one padding pass, the new point set, the
    // reduced point set; the parameters are re-chosen for the size of the new and then of the
    // reduced set.
    void preprocess(const Graph& wg, Parameters& p, int mode);
    // The new point set: every mesh point whose time is a number of at least 0.
    void cleanMesh();
    // The reduced point set: the new points kept by reduceSpherical.
    void reduce(float time, float distance);
    // Greedy thinning in index order: a new point is dropped when a point kept before it lies
    // nearer than `sphericalDistance` and its time differs by less than `sphericalTime`. Marks
    // the kept points with 1 in `keys` (aopNew entries, all 0) and returns how many there are.
    int reduceSpherical(std::span<int> keys, float sphericalTime, float sphericalDistance) const;

    int getAopNew() const { return aopNew; }
    const Array2D<float>& getCoordNew() const { return coordNew; }
    const float* getAtNew() const { return atNew.data(); }
    const float* getCoordNew(int i) const { return coordNew[i]; }
    float getAtNew(int i) const { return atNew[static_cast<std::size_t>(i)]; }

    int getAopReduced() const { return aopReduced; }
    const Array2D<float>& getCoordReduced() const { return coordReduced; }
    const float* getAtReduced() const { return atReduced.data(); }
    const float* getCoordReduced(int i) const { return coordReduced[i]; }
    float getAtReduced(int i) const { return atReduced[static_cast<std::size_t>(i)]; }

protected:
    int aopNew = 0;
    int aopReduced = 0;
    std::vector<float> atNew;
    std::vector<float> atReduced;
    Array2D<float> coordNew;
    Array2D<float> coordReduced;
};
