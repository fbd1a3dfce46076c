#include "maps/meshDefects.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace {

// A spike: the angles at the vertex sum to less than this (a flat wall has 2 pi).
constexpr double spikeAngleSum = std::numbers::pi;
// A sliver's short edge, against the mean edge length.
constexpr double sliverEdgeShare = 0.1;

double angleAt(const Point3& at, const Point3& b, const Point3& c) {
    const Point3 u = sub(b, at);
    const Point3 w = sub(c, at);
    return std::atan2(norm(cross(u, w)), dot(u, w));
}

// Whether the triangles of v form one fan: joined through their edges at v.
bool oneFan(const SurfaceMesh& mesh, int v) {
    const std::span<const int> triangles = mesh.vertexTriangles(v);
    std::vector<int> group(triangles.size());
    std::iota(group.begin(), group.end(), 0);
    const auto find = [&](int k) {
        while (group[static_cast<std::size_t>(k)] != k) {
            k = group[static_cast<std::size_t>(k)];
        }
        return k;
    };
    // The two other corners of each triangle, joined when two triangles share one.
    for (std::size_t a = 0; a < triangles.size(); ++a) {
        const MeshTriangle& ta = mesh.triangles()[static_cast<std::size_t>(triangles[a])];
        for (std::size_t b = a + 1; b < triangles.size(); ++b) {
            const MeshTriangle& tb = mesh.triangles()[static_cast<std::size_t>(triangles[b])];
            bool shared = false;
            for (const int x : ta) {
                shared = shared || (x != v && std::find(tb.begin(), tb.end(), x) != tb.end());
            }
            if (shared) {
                const int ra = find(static_cast<int>(a));
                const int rb = find(static_cast<int>(b));
                group[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
            }
        }
    }
    for (std::size_t k = 0; k < triangles.size(); ++k) {
        if (find(static_cast<int>(k)) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<char> defectiveVertices(const SurfaceMesh& mesh) {
    const auto n = static_cast<std::size_t>(mesh.vertexCount());
    std::vector<char> defect(n, 0);
    if (!mesh.hasTriangles()) {
        return defect;
    }
    // Edges with more than two triangles.
    std::vector<int> edgeTriangles(mesh.edges().size(), 0);
    for (const MeshTriangle& t : mesh.triangles()) {
        for (std::size_t k = 0; k < 3; ++k) {
            const int a = std::min(t[k], t[(k + 1) % 3]);
            const int b = std::max(t[k], t[(k + 1) % 3]);
            const std::span<const int> near = mesh.neighbours(a);
            const auto at = std::lower_bound(near.begin(), near.end(), b);
            ++edgeTriangles[static_cast<std::size_t>(
                mesh.neighbourEdges(a)[static_cast<std::size_t>(at - near.begin())])];
        }
    }
    for (std::size_t e = 0; e < edgeTriangles.size(); ++e) {
        if (edgeTriangles[e] > 2) {
            defect[static_cast<std::size_t>(mesh.edges()[e].a)] = 1;
            defect[static_cast<std::size_t>(mesh.edges()[e].b)] = 1;
        }
    }
    const double shortEdge = sliverEdgeShare * mesh.meanEdgeLength();
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        const auto k = static_cast<std::size_t>(v);
        // In no triangle, in one only (a tooth of a jagged rim, too loosely held by its two
        // neighbours for its time to mean anything), or in fans that do not join.
        if (mesh.vertexTriangles(v).size() < 2 || !oneFan(mesh, v)) {
            defect[k] = 1;
            continue;
        }
        double angles = 0.0;
        for (const int t : mesh.vertexTriangles(v)) {
            const MeshTriangle& tri = mesh.triangles()[static_cast<std::size_t>(t)];
            const auto corner =
                static_cast<std::size_t>(std::find(tri.begin(), tri.end(), v) - tri.begin());
            angles += angleAt(mesh.point(v), mesh.point(tri[(corner + 1) % 3]),
                              mesh.point(tri[(corner + 2) % 3]));
        }
        // On the rim of an orifice the angles need not close; a spike is an inner vertex.
        const std::span<const int> edges = mesh.neighbourEdges(v);
        const bool inner = std::all_of(edges.begin(), edges.end(), [&](int e) {
            return edgeTriangles[static_cast<std::size_t>(e)] == 2;
        });
        if (inner && angles < spikeAngleSum) {
            defect[k] = 1;
        }
        for (const int e : mesh.neighbourEdges(v)) {
            if (mesh.edges()[static_cast<std::size_t>(e)].length < shortEdge) {
                defect[k] = 1;
            }
        }
    }
    return defect;
}
