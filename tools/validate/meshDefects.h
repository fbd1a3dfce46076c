#pragma once

#include "mesh.h"
#include "random.h"

#include <string>
#include <vector>

namespace validate {

// A mesh with the defects of the meshes clinical mapping systems export, made from a clean
// anatomy:
//  - a cone tip: a vertex with exactly 4 neighbours, 3 to 6 mm out of the surface, in place of
//    the two triangles of one edge;
//  - slivers: about 1 % of the triangles split in two by a vertex on an edge 0.1 to 0.2 mm from
//    one of its ends (both triangles of the edge, so no T-junction);
//  - genus 2: two handles, thin tubes of 1.5 to 3 mm radius triangulated in rings about 1.5 mm
//    apart, each joining two small holes cut in the wall across the cavity;
//  - a non-manifold vertex: a flap of 2 or 3 triangles attached to the surface at one vertex;
//  - 5 to 20 vertices in no triangle, inside the chamber's bounding box.
struct DefectiveMesh {
    Mesh mesh;
    // Per vertex: the vertex of the clean mesh it is or, for a vertex of a defect, the clean
    // vertex nearest it; -1 for the vertices in no triangle.
    std::vector<int> origin;
    // Per vertex: 1 for a vertex a defect made (tube, cone tip, flap, sliver).
    std::vector<char> made;
    // The foot of the cone tip on the surface (the map leaves a gap around it).
    Point3 coneFoot{0, 0, 0};
    std::string note;
};

// `axisCentre` and `axisDirection` give the chamber's long axis (the handles cross it); the
// defects keep `clearance` mm away from every point of `avoid` and 8 mm from every rim.
DefectiveMesh addClinicalDefects(const Mesh& clean, const Point3& axisCentre,
                                 const Point3& axisDirection, const std::vector<Point3>& avoid,
                                 double clearance, Random& rnd);

} // namespace validate
