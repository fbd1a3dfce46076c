#pragma once

#include "core/arrays.h"
#include "maps/surfaceMesh.h"
#include "random.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace validate {

// A triangle mesh as written to a case folder: vertices and triangles (vertex indices).
struct Mesh {
    std::vector<Point3> points;
    std::vector<MeshTriangle> triangles;
};

// The icosphere of unit radius after `levels` subdivisions.
Mesh icosphere(int levels);

// An orifice: the cap of unit directions within `angle` (radians) of `axis`.
struct Orifice {
    Point3 axis;
    double angle;
};

// The unit-sphere mesh without its orifices, shaped by `shape` (unit direction -> point);
// `directions` receives the unit direction of every vertex kept.
Mesh shapedMesh(int levels, const std::vector<Orifice>& orifices,
                const std::function<Point3(const Point3&)>& shape, std::vector<Point3>& directions);

// A ball around a point of the surface: a disc of the surface.
struct Disc {
    Point3 centre;
    double radius;
};

// The mesh without the vertices inside the discs and their triangles, the rims then cleaned
// (triangles with two rim edges and the triangles of vertices on more than two rim edges taken
// out, until every rim is a simple loop), and without the vertices no triangle uses. `origin`
// receives the index in `m` of every vertex kept.
Mesh cutHoles(const Mesh& m, const std::vector<Disc>& discs, std::vector<int>& origin);

// A random order of n vertices (Fisher-Yates), and the mesh with its vertices in that order:
// vertex i of the result is vertex order[i] of `m`.
std::vector<int> shuffledOrder(std::size_t n, Random& rnd);
Mesh renumbered(const Mesh& m, const std::vector<int>& order);

double triangleArea(const Mesh& m, const MeshTriangle& t);
Array2D<float> toFloats(const std::vector<Point3>& points);
// The engine's surface of a mesh with triangles.
SurfaceMesh surfaceOf(const Mesh& m);

bool nearAny(const Point3& p, const std::vector<Point3>& list, double radius);
double distanceToAxis(const Point3& p, const Point3& centre, const Point3& axis);
// The index of the point of `list` nearest `p` (-1 for an empty list).
int nearestOf(const Point3& p, const std::vector<Point3>& list);

// A line through `centre` along the unit vector `direction`: the axis of an obstacle.
struct Axis {
    std::string name;
    Point3 centre{0, 0, 0};
    Point3 direction{0, 0, 1};
};

// A hole of a mesh: the closed loop of its boundary edges (edges of one triangle), in order.
struct Hole {
    std::vector<int> rim;
    // The centroid of the rim and the unit normal of its plane (Newell's method).
    Axis axis;
    double perimeter = 0.0;
};
std::vector<Hole> findHoles(const Mesh& m);
// How many triangles each undirected edge (lower vertex first) of `m` has: 1 on a rim.
std::map<std::pair<int, int>, int> edgeTriangleCounts(const Mesh& m);
// The hole whose rim centroid lies nearest `p`.
int nearestHole(const std::vector<Hole>& holes, const Point3& p);

} // namespace validate
