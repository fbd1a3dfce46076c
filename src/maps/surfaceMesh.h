#pragma once

#include "core/arrays.h"
#include "input/triangleFile.h"

#include <array>
#include <span>
#include <vector>

using Point3 = std::array<double, 3>;

// An edge of the surface graph between vertices a < b, with its length in mm.
struct SurfaceEdge {
    int a;
    int b;
    double length;
};

// The chamber surface the fields are computed on: the mesh points with their triangles when the
// case has them (mesh_triangles.txt), else a surface graph that joins every vertex with its
// nearest neighbours. Holds its own copy of the coordinates in double precision, the edges
// (each once, sorted by (a, b)), every vertex's neighbours and incident triangles, and a unit
// normal per vertex (area-weighted triangle normals, or the smallest principal axis of the
// vertex's neighbourhood without triangles; its sign is then arbitrary). Memory is linear in
// the vertices and triangles.
class SurfaceMesh {
public:
    // Triangles that repeat a vertex or have no area are left out.
    static SurfaceMesh fromTriangles(const Array2D<float>& vertices,
                                     std::span<const MeshTriangle> triangles);
    // The fallback without triangles: every vertex is joined with its `k` nearest vertices (and
    // the edge kept in both directions).
    static SurfaceMesh fromNeighbours(const Array2D<float>& vertices, int k);

    int vertexCount() const { return static_cast<int>(points_.size()); }
    bool hasTriangles() const { return !triangles_.empty(); }
    const Point3& point(int v) const { return points_[static_cast<std::size_t>(v)]; }
    std::span<const Point3> points() const { return points_; }
    std::span<const MeshTriangle> triangles() const { return triangles_; }
    std::span<const SurfaceEdge> edges() const { return edges_; }
    // The neighbours of v, ascending, and the index in edges() of the edge to each.
    std::span<const int> neighbours(int v) const { return neighbours_.of(v); }
    std::span<const int> neighbourEdges(int v) const { return neighbourEdges_.of(v); }
    std::span<const int> vertexTriangles(int v) const { return vertexTriangles_.of(v); }
    const Point3& normal(int v) const { return normals_[static_cast<std::size_t>(v)]; }
    // Unit normal of triangle t.
    Point3 triangleNormal(int t) const;
    double meanEdgeLength() const { return meanEdge_; }

private:
    // Lists per vertex, stored one after the other.
    struct Lists {
        std::vector<int> offsets{0};
        std::vector<int> items;
        std::span<const int> of(int v) const {
            const auto k = static_cast<std::size_t>(v);
            return std::span<const int>(items).subspan(
                static_cast<std::size_t>(offsets[k]),
                static_cast<std::size_t>(offsets[k + 1] - offsets[k]));
        }
    };
    void buildAdjacency(std::vector<std::array<int, 2>> pairs);
    void buildTriangleLists();
    void buildNormals();

    std::vector<Point3> points_;
    std::vector<MeshTriangle> triangles_;
    std::vector<SurfaceEdge> edges_;
    Lists neighbours_;
    Lists neighbourEdges_;
    Lists vertexTriangles_;
    std::vector<Point3> normals_;
    double meanEdge_ = 0.0;
};

// Small vector helpers of the maps layer.
inline Point3 sub(const Point3& a, const Point3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline double dot(const Point3& a, const Point3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Point3 cross(const Point3& a, const Point3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline Point3 add(const Point3& a, const Point3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Point3 scaled(const Point3& a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
double norm(const Point3& a);
// `a` divided by its length; zero for a zero vector.
Point3 unit(const Point3& a);
// Two unit vectors that complete the unit normal `n` to a right-handed frame.
std::array<Point3, 2> tangentFrame(const Point3& n);
