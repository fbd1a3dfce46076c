#pragma once

#include "core/arrays.h"
#include "input/triangleFile.h"
#include "maps/surfaceMesh.h"

#include <functional>
#include <vector>

namespace map_fixtures {

// A flat square mesh in the plane z = 0: (n + 1) x (n + 1) vertices `spacing` mm apart, from
// the origin, each square split into two triangles (counter-clockwise seen from +z).
struct FlatGrid {
    Array2D<float> coords;
    std::vector<MeshTriangle> triangles;
};

inline FlatGrid flatGrid(int n, float spacing) {
    FlatGrid g{Array2D<float>((n + 1) * (n + 1), 3, 0.0f), {}};
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            g.coords(j * (n + 1) + i, 0) = static_cast<float>(i) * spacing;
            g.coords(j * (n + 1) + i, 1) = static_cast<float>(j) * spacing;
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            g.triangles.push_back({a, a + 1, a + n + 2});
            g.triangles.push_back({a, a + n + 2, a + n + 1});
        }
    }
    return g;
}

// `f` at every vertex of `mesh`.
inline std::vector<double> sampled(const SurfaceMesh& mesh,
                                   const std::function<double(const Point3&)>& f) {
    std::vector<double> out;
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        out.push_back(f(mesh.point(v)));
    }
    return out;
}

} // namespace map_fixtures
