#include "maps/surfaceMesh.h"

#include "core/parallel.h"
#include "maps/nearbyPoints.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>

double norm(const Point3& a) {
    return std::sqrt(dot(a, a));
}

Point3 unit(const Point3& a) {
    const double n = norm(a);
    return n > 0.0 ? scaled(a, 1.0 / n) : Point3{0, 0, 0};
}

std::array<Point3, 2> tangentFrame(const Point3& n) {
    // The axis least aligned with n gives a well-conditioned first tangent.
    const Point3 axis = std::fabs(n[0]) <= std::fabs(n[1]) && std::fabs(n[0]) <= std::fabs(n[2])
                            ? Point3{1, 0, 0}
                        : std::fabs(n[1]) <= std::fabs(n[2]) ? Point3{0, 1, 0}
                                                             : Point3{0, 0, 1};
    const Point3 e1 = unit(cross(n, axis));
    return {e1, cross(n, e1)};
}

SurfaceMesh SurfaceMesh::fromTriangles(const Array2D<float>& vertices,
                                       std::span<const MeshTriangle> triangles) {
    SurfaceMesh mesh;
    mesh.points_ = toPoints(vertices);
    std::vector<std::array<int, 2>> pairs;
    for (const MeshTriangle& t : triangles) {
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
            continue;
        }
        const Point3 n =
            cross(sub(mesh.point(t[1]), mesh.point(t[0])), sub(mesh.point(t[2]), mesh.point(t[0])));
        if (!(norm(n) > 0.0)) {
            continue;
        }
        mesh.triangles_.push_back(t);
        for (int k = 0; k < 3; ++k) {
            const int a = t[static_cast<std::size_t>(k)];
            const int b = t[static_cast<std::size_t>((k + 1) % 3)];
            pairs.push_back({std::min(a, b), std::max(a, b)});
        }
    }
    mesh.buildAdjacency(std::move(pairs));
    mesh.buildTriangleLists();
    mesh.buildNormals();
    return mesh;
}

SurfaceMesh SurfaceMesh::fromNeighbours(const Array2D<float>& vertices, int k) {
    SurfaceMesh mesh;
    mesh.points_ = toPoints(vertices);
    const PointIndex index(mesh.points_, 2.0f);
    // Each vertex's neighbours in a slot of its own, then the pairs in vertex order.
    const int n = mesh.vertexCount();
    const auto slots = static_cast<std::size_t>(std::max(k, 0));
    std::vector<int> found(static_cast<std::size_t>(n) * slots, -1);
    RegionFailure failure;
#pragma omp parallel
    {
        std::vector<NearbyPoint> near;
#pragma omp for schedule(dynamic, 256)
        for (int v = 0; v < n; ++v) {
            failure.run([&] {
                index.nearestK(mesh.point(v), k, v, near);
                for (std::size_t j = 0; j < near.size() && j < slots; ++j) {
                    found[static_cast<std::size_t>(v) * slots + j] = near[j].index;
                }
            });
        }
    }
    failure.rethrow();
    std::vector<std::array<int, 2>> pairs;
    pairs.reserve(found.size());
    for (int v = 0; v < n; ++v) {
        for (std::size_t j = 0; j < slots; ++j) {
            const int u = found[static_cast<std::size_t>(v) * slots + j];
            if (u >= 0) {
                pairs.push_back({std::min(v, u), std::max(v, u)});
            }
        }
    }
    mesh.buildAdjacency(std::move(pairs));
    mesh.buildTriangleLists();
    mesh.buildNormals();
    return mesh;
}

void SurfaceMesh::buildAdjacency(std::vector<std::array<int, 2>> pairs) {
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    edges_.clear();
    double total = 0.0;
    for (const auto& [a, b] : pairs) {
        const double length = norm(sub(point(a), point(b)));
        edges_.push_back({a, b, length});
        total += length;
    }
    meanEdge_ = edges_.empty() ? 0.0 : total / static_cast<double>(edges_.size());
    const auto n = static_cast<std::size_t>(vertexCount());
    std::vector<int> degree(n, 0);
    for (const SurfaceEdge& e : edges_) {
        ++degree[static_cast<std::size_t>(e.a)];
        ++degree[static_cast<std::size_t>(e.b)];
    }
    neighbours_.offsets.assign(n + 1, 0);
    for (std::size_t v = 0; v < n; ++v) {
        neighbours_.offsets[v + 1] = neighbours_.offsets[v] + degree[v];
    }
    neighbourEdges_.offsets = neighbours_.offsets;
    neighbours_.items.assign(static_cast<std::size_t>(neighbours_.offsets[n]), 0);
    neighbourEdges_.items.assign(neighbours_.items.size(), 0);
    std::vector<int> fill(neighbours_.offsets.begin(), neighbours_.offsets.end() - 1);
    // Edges sorted by (a, b): vertex v first receives the y < v of the edges (y, v) in ascending
    // order, then the x > v of its edges (v, x), so every list comes out ascending.
    for (std::size_t e = 0; e < edges_.size(); ++e) {
        const SurfaceEdge& edge = edges_[e];
        for (const auto& [from, to] : {std::pair{edge.a, edge.b}, std::pair{edge.b, edge.a}}) {
            const auto slot = static_cast<std::size_t>(fill[static_cast<std::size_t>(from)]++);
            neighbours_.items[slot] = to;
            neighbourEdges_.items[slot] = static_cast<int>(e);
        }
    }
}

void SurfaceMesh::buildTriangleLists() {
    const auto n = static_cast<std::size_t>(vertexCount());
    vertexTriangles_.offsets.assign(n + 1, 0);
    for (const MeshTriangle& t : triangles_) {
        for (const int v : t) {
            ++vertexTriangles_.offsets[static_cast<std::size_t>(v) + 1];
        }
    }
    for (std::size_t v = 0; v < n; ++v) {
        vertexTriangles_.offsets[v + 1] += vertexTriangles_.offsets[v];
    }
    vertexTriangles_.items.assign(static_cast<std::size_t>(vertexTriangles_.offsets[n]), 0);
    std::vector<int> fill(vertexTriangles_.offsets.begin(), vertexTriangles_.offsets.end() - 1);
    for (std::size_t t = 0; t < triangles_.size(); ++t) {
        for (const int v : triangles_[t]) {
            vertexTriangles_.items[static_cast<std::size_t>(fill[static_cast<std::size_t>(v)]++)] =
                static_cast<int>(t);
        }
    }
}

Point3 SurfaceMesh::triangleNormal(int t) const {
    const MeshTriangle& tri = triangles_[static_cast<std::size_t>(t)];
    return unit(cross(sub(point(tri[1]), point(tri[0])), sub(point(tri[2]), point(tri[0]))));
}

void SurfaceMesh::buildNormals() {
    const auto n = static_cast<std::size_t>(vertexCount());
    normals_.assign(n, Point3{0, 0, 0});
    for (int v = 0; v < vertexCount(); ++v) {
        Point3 sum{0, 0, 0};
        if (hasTriangles()) {
            // Area-weighted: the cross product's length is twice the area.
            for (const int t : vertexTriangles(v)) {
                const MeshTriangle& tri = triangles_[static_cast<std::size_t>(t)];
                const Point3 c =
                    cross(sub(point(tri[1]), point(tri[0])), sub(point(tri[2]), point(tri[0])));
                sum = {sum[0] + c[0], sum[1] + c[1], sum[2] + c[2]};
            }
        }
        if (!(norm(sum) > 0.0)) {
            // The smallest principal axis of the vertex and its neighbours.
            Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
            const std::span<const int> near = neighbours(v);
            Point3 mean = point(v);
            for (const int u : near) {
                mean = {mean[0] + point(u)[0], mean[1] + point(u)[1], mean[2] + point(u)[2]};
            }
            mean = scaled(mean, 1.0 / static_cast<double>(near.size() + 1));
            const auto add = [&](const Point3& p) {
                const Point3 d = sub(p, mean);
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 3; ++c) {
                        cov(r, c) +=
                            d[static_cast<std::size_t>(r)] * d[static_cast<std::size_t>(c)];
                    }
                }
            };
            add(point(v));
            for (const int u : near) {
                add(point(u));
            }
            const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(cov);
            const Eigen::Vector3d axis = solver.eigenvectors().col(0);
            sum = {axis(0), axis(1), axis(2)};
        }
        normals_[static_cast<std::size_t>(v)] = unit(sum);
    }
}
