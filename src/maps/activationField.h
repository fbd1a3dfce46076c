#pragma once

#include "maps/cycleTime.h"
#include "maps/surfaceMesh.h"
#include "maps/surfaceProjection.h"
#include "settings/fieldSettings.h"

#include <span>
#include <stdexcept>
#include <vector>

// The measured points that enter the solve: each mapped onto the surface, with its time.
struct SurfaceData {
    std::span<const Point3> points;
    std::span<const SurfaceSample> samples;
    std::span<const double> times;
};

// The mesh times could not be solved (a system too close to singular for every solver); the
// message says why.
class UnsolvedFields : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Activation time on every mesh vertex.
struct ActivationField {
    // Per vertex, in ms; NaN on a part of the mesh that no measured point reaches.
    std::vector<double> times;
    // Per vertex, the distance to the nearest measured point of the solve, in mm.
    std::vector<double> distance;
    // Per mesh edge, 1 where the edge was cut as a line of block.
    std::vector<char> cut;
    int cutEdges = 0;
};

// The mesh times T minimise one sparse symmetric positive definite quadratic form:
//   sum_i (T(p_i) - t_i)^2  +  (lambda / h^2) sum_v (T_v - sum_u w_vu T_u)^2  +  mu sum_e ...
// The data term compares every measured time t_i with T at the point's place on the surface
// (barycentric on its triangle). The smoothness term is the squared graph Laplacian over the
// mesh edges (h the mean edge length, lambda = s.smoothness): the weights w_vu of vertex v's
// neighbours are the inverse edge lengths, normalised and then corrected by the least change
// that makes them reproduce linear functions in v's tangent plane, so that a plane wave costs
// nothing and is kept exactly. Edges whose two vertices' nearest measured points (within
// s.cutRadius) differ by more than s.cutMs are cut: they leave the smoothness rows and the
// membrane term, so a line of block stays sharp. A vertex beside a cut edge keeps the plain
// normalised weights: the times on either side of the line follow the data there instead of
// being continued across the line's gap, where a straight continuation overshoots. Far from the
// data (beyond twice the points' median spacing, at least s.extrapolationReach mm, from the
// nearest point) the squared Laplacian alone would continue the slope of the data without
// bound, most of all towards the free rim of an orifice in a gap between points; there the uncut
// edges carry a membrane term of s.tension times the smoothness weight (inverse squared
// lengths), a spline in tension (Smith & Wessel 1990, Geophysics 55:293), so that the times
// relax towards those at the gap's edge. Elsewhere a membrane term of weight 1e-7 keeps the form
// definite.
// Solved by conjugate gradients preconditioned with an incomplete Cholesky factorisation
// (Eigen, AMD ordering), from the nearest data point's time, to a relative residual of 1e-8;
// a channel that does not get there is solved by a sparse LDL^T factorisation instead.
// Single-threaded per channel, so the result is the same for every thread count.
//
// Periodic times (a reentrant map) are solved as the phase: cos and sin of 2 pi t / CL are
// interpolated with the same matrix and t recovered by atan2 into the cycle window of `cycle`,
// so the wrap line of the cycle is not smeared. The parts of the mesh that the uncut edges join
// are solved together; a part that the cuts separate from every measured point takes the time of
// its nearest data along the mesh edges, and a part of the mesh that no edge joins to data gets
// NaN. Throws UnsolvedFields when no solver reaches a sound field.
ActivationField solveActivation(const SurfaceMesh& mesh, const SurfaceData& data,
                                const CycleTime& cycle, const FieldSettings& s);

// The value of the vertex field `values` at a surface sample (barycentric).
double interpolate(std::span<const double> values, const SurfaceSample& sample,
                   const CycleTime& cycle);
