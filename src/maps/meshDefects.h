#pragma once

#include "maps/surfaceMesh.h"

#include <vector>

// The vertices of a triangle mesh that are defects of its reconstruction rather than anatomy:
// a vertex in no triangle, or in one only (a tooth of a jagged rim: with two neighbours it has
// no smoothness of its own and its time swings with theirs); a non-manifold vertex (its triangles
// form more than one fan, or one of its edges has more than two triangles); a spike (the angles of
// its triangles at it sum to less than pi at an inner vertex, a cone far sharper than any chamber
// wall); a vertex of a sliver (an edge of it shorter than a tenth of the mesh's mean edge). Their
// times are artefacts of the surface, so they are not taken as evidence of a source. Returns 1 per
// defective vertex; all 0 on a mesh without triangles.
std::vector<char> defectiveVertices(const SurfaceMesh& mesh);
