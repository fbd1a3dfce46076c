#pragma once

#include "maps/conductionVelocity.h"
#include "maps/surfaceMesh.h"

#include <span>
#include <vector>

// The surface divergence of the unit propagation direction at every vertex, in 1/mm: positive
// where activation spreads out (a focal site: 1/r at distance r from a point source), negative
// where fronts collide. With triangles, the divergence of the piecewise-linear field of the
// vertex directions on each triangle (sum over its corners of grad phi_k . u_k, phi_k the
// corner's hat function), averaged over a vertex's triangles by area; without triangles, a
// linear fit of the direction's tangent components over the vertex's neighbours. NaN where the
// vertex or its neighbourhood has no direction.
std::vector<double> directionDivergence(const SurfaceMesh& mesh,
                                        std::span<const Velocity> velocity);
