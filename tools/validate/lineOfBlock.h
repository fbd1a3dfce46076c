#pragma once

#include "mesh.h"

#include <vector>

namespace validate {

// Reentry around an obstacle H1 (a hole of the mesh) with a one-way line of block L from H1's
// rim to the rim of a second obstacle H2, along the shortest edge path between the two rims
// (Dijkstra, through no other hole's rim). The mesh is cut along L: every vertex of L gets a
// second copy, the triangles on one side of L keep the "departing" vertex and those on the other
// side take the "arriving" copy. The activation leaves the departing side at time 0 and arrives
// at the other side after going around H1 (or H2); the first arrival times come from fast
// marching on the cut mesh at unit speed, so they are distances.
struct LineOfBlock {
    std::vector<int> line;        // L's vertices on the mesh, from H1's rim to H2's rim
    Mesh cut;                     // the cut mesh: the arriving copies after the mesh's vertices
    std::vector<int> arriving;    // the arriving copy of each vertex of `line`
    std::vector<double> distance; // per vertex of `cut`, from the departing side
    double aroundH1 = 0.0;        // the distance at the arriving copy at H1's end of L
    double aroundH2 = 0.0;        // the same at H2's end
};

// An empty `line` when no path joins the two rims.
LineOfBlock lineOfBlock(const Mesh& mesh, const std::vector<Hole>& holes, int h1, int h2);

} // namespace validate
