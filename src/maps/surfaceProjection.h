#pragma once

#include "maps/nearbyPoints.h"
#include "maps/surfaceMesh.h"

#include <array>
#include <span>
#include <vector>

// Where a measured point lies on the surface: the nearest point of the mesh, as the weights of
// the vertices whose interpolation gives it.
struct SurfaceSample {
    // The vertices of the triangle the point lies on with its barycentric weights (sum 1); on a
    // mesh without triangles the nearest vertex with the weight 1 (and two zero weights).
    std::array<int, 3> vertices{-1, -1, -1};
    std::array<double, 3> weights{0, 0, 0};
    int triangle = -1;
    Point3 position{0, 0, 0};
    // Distance from the measured point to `position`, mm.
    double distance = 0.0;
    // Unit surface normal at the sample.
    Point3 normal{0, 0, 0};
};

// Maps points onto a mesh: the nearest point on a triangle when the mesh has triangles (points
// of real maps lie millimetres off the surface), else the nearest vertex. Borrows the mesh.
class SurfaceProjector {
public:
    explicit SurfaceProjector(const SurfaceMesh& mesh);
    SurfaceSample project(const Point3& p) const;
    std::vector<SurfaceSample> project(std::span<const Point3> points) const;

private:
    const SurfaceMesh& mesh_;
    // Triangle centroids (or the vertices without triangles), and the largest distance from a
    // centroid to a corner of its triangle.
    PointIndex index_;
    double reach_ = 0.0;
};

// The point of triangle (a, b, c) nearest to p and its barycentric weights (Ericson 2005,
// Real-Time Collision Detection, 5.1.5).
struct TrianglePoint {
    Point3 position;
    std::array<double, 3> weights;
};
TrianglePoint closestOnTriangle(const Point3& p, const Point3& a, const Point3& b, const Point3& c);
