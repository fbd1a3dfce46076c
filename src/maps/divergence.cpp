#include "maps/divergence.h"

#include "core/parallel.h"
#include "maps/localFit.h"

#include <cmath>
#include <limits>

std::vector<double> directionDivergence(const SurfaceMesh& mesh,
                                        std::span<const Velocity> velocity) {
    const int n = mesh.vertexCount();
    std::vector<double> out(static_cast<std::size_t>(n), std::numeric_limits<double>::quiet_NaN());
    const auto direction = [&](int v) -> const Point3& {
        return velocity[static_cast<std::size_t>(v)].direction;
    };
    const auto has = [&](int v) { return velocity[static_cast<std::size_t>(v)].valid(); };
    if (mesh.hasTriangles()) {
        // Per triangle: twice the area times the divergence, and the area.
        std::vector<double> flux(mesh.triangles().size(), 0.0);
        std::vector<double> area(mesh.triangles().size(), 0.0);
        std::vector<char> valid(mesh.triangles().size(), 0);
        for (std::size_t t = 0; t < mesh.triangles().size(); ++t) {
            const MeshTriangle& tri = mesh.triangles()[t];
            if (!has(tri[0]) || !has(tri[1]) || !has(tri[2])) {
                continue;
            }
            const Point3 normal = cross(sub(mesh.point(tri[1]), mesh.point(tri[0])),
                                        sub(mesh.point(tri[2]), mesh.point(tri[0])));
            const double doubleArea = norm(normal);
            const Point3 nHat = scaled(normal, 1.0 / doubleArea);
            double sum = 0.0;
            for (std::size_t k = 0; k < 3; ++k) {
                // grad phi_k = n x (opposite edge, counter-clockwise) / (2 A).
                const Point3 edge = sub(mesh.point(tri[(k + 2) % 3]), mesh.point(tri[(k + 1) % 3]));
                sum += dot(cross(nHat, edge), direction(tri[k]));
            }
            flux[t] = sum / doubleArea;
            area[t] = 0.5 * doubleArea;
            valid[t] = 1;
        }
        for (int v = 0; v < n; ++v) {
            double weighted = 0.0;
            double total = 0.0;
            for (const int t : mesh.vertexTriangles(v)) {
                if (valid[static_cast<std::size_t>(t)]) {
                    weighted +=
                        area[static_cast<std::size_t>(t)] * flux[static_cast<std::size_t>(t)];
                    total += area[static_cast<std::size_t>(t)];
                }
            }
            if (total > 0.0) {
                out[static_cast<std::size_t>(v)] = weighted / total;
            }
        }
        return out;
    }
    RegionFailure failure;
#pragma omp parallel
    {
        std::vector<Point3> points;
        std::vector<double> first;
        std::vector<double> second;
#pragma omp for schedule(dynamic, 256)
        for (int v = 0; v < n; ++v) {
            failure.run([&] {
                if (!has(v)) {
                    return;
                }
                const auto frame = tangentFrame(mesh.normal(v));
                points.assign(1, mesh.point(v));
                first.assign(1, dot(direction(v), frame[0]));
                second.assign(1, dot(direction(v), frame[1]));
                for (const int u : mesh.neighbours(v)) {
                    if (has(u)) {
                        points.push_back(mesh.point(u));
                        first.push_back(dot(direction(u), frame[0]));
                        second.push_back(dot(direction(u), frame[1]));
                    }
                }
                const SurfaceGradient g1 =
                    fitSurfaceGradient(mesh.point(v), mesh.normal(v), points, first, 1);
                const SurfaceGradient g2 =
                    fitSurfaceGradient(mesh.point(v), mesh.normal(v), points, second, 1);
                if (g1.valid && g2.valid) {
                    out[static_cast<std::size_t>(v)] =
                        dot(g1.gradient, frame[0]) + dot(g2.gradient, frame[1]);
                }
            });
        }
    }
    failure.rethrow();
    return out;
}
