#include "maps/surfaceProjection.h"

#include "core/parallel.h"

#include <algorithm>
#include <limits>

TrianglePoint closestOnTriangle(const Point3& p, const Point3& a, const Point3& b,
                                const Point3& c) {
    const Point3 ab = sub(b, a);
    const Point3 ac = sub(c, a);
    const Point3 ap = sub(p, a);
    const auto at = [&](double u, double v, double w) {
        return TrianglePoint{{a[0] * u + b[0] * v + c[0] * w, a[1] * u + b[1] * v + c[1] * w,
                              a[2] * u + b[2] * v + c[2] * w},
                             {u, v, w}};
    };
    const double d1 = dot(ab, ap);
    const double d2 = dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) {
        return at(1, 0, 0);
    }
    const Point3 bp = sub(p, b);
    const double d3 = dot(ab, bp);
    const double d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) {
        return at(0, 1, 0);
    }
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        const double v = d1 / (d1 - d3);
        return at(1 - v, v, 0);
    }
    const Point3 cp = sub(p, c);
    const double d5 = dot(ab, cp);
    const double d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) {
        return at(0, 0, 1);
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        const double w = d2 / (d2 - d6);
        return at(1 - w, 0, w);
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return at(0, 1 - w, w);
    }
    const double denom = 1.0 / (va + vb + vc);
    const double v = vb * denom;
    const double w = vc * denom;
    return at(1 - v - w, v, w);
}

namespace {

std::vector<Point3> centroids(const SurfaceMesh& mesh, double& reach) {
    reach = 0.0;
    if (!mesh.hasTriangles()) {
        return {mesh.points().begin(), mesh.points().end()};
    }
    std::vector<Point3> out;
    out.reserve(mesh.triangles().size());
    for (const MeshTriangle& t : mesh.triangles()) {
        const Point3& a = mesh.point(t[0]);
        const Point3& b = mesh.point(t[1]);
        const Point3& c = mesh.point(t[2]);
        const Point3 m{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3,
                       (a[2] + b[2] + c[2]) / 3};
        reach = std::max({reach, norm(sub(a, m)), norm(sub(b, m)), norm(sub(c, m))});
        out.push_back(m);
    }
    return out;
}

} // namespace

SurfaceProjector::SurfaceProjector(const SurfaceMesh& mesh) : mesh_(mesh) {
    const std::vector<Point3> points = centroids(mesh, reach_);
    index_ = PointIndex(points, static_cast<float>(std::max(2.0 * mesh.meanEdgeLength(), 1.0)));
}

SurfaceSample SurfaceProjector::project(const Point3& p) const {
    SurfaceSample s;
    const NearbyPoint first = index_.nearest(p);
    if (first.index < 0) {
        return s;
    }
    if (!mesh_.hasTriangles()) {
        s.vertices = {first.index, first.index, first.index};
        s.weights = {1, 0, 0};
        s.position = mesh_.point(first.index);
        s.distance = first.distance;
        s.normal = mesh_.normal(first.index);
        return s;
    }
    // The nearest surface point lies no farther than the nearest centroid's triangle, and its
    // triangle's centroid lies within `reach_` of it.
    const auto closest = [&](int t) {
        const MeshTriangle& tri = mesh_.triangles()[static_cast<std::size_t>(t)];
        return closestOnTriangle(p, mesh_.point(tri[0]), mesh_.point(tri[1]), mesh_.point(tri[2]));
    };
    const double bound = norm(sub(closest(first.index).position, p));
    std::vector<NearbyPoint> candidates;
    index_.within(p, bound + reach_ + 1e-9, -1, candidates);
    double best = std::numeric_limits<double>::infinity();
    int bestTriangle = first.index;
    TrianglePoint bestPoint = closest(first.index);
    // Candidates come nearest first; a tie goes to the lowest triangle index.
    for (const NearbyPoint& c : candidates) {
        const TrianglePoint tp = closest(c.index);
        const double d = norm(sub(tp.position, p));
        if (d < best || (d == best && c.index < bestTriangle)) {
            best = d;
            bestTriangle = c.index;
            bestPoint = tp;
        }
    }
    const MeshTriangle& tri = mesh_.triangles()[static_cast<std::size_t>(bestTriangle)];
    s.vertices = tri;
    s.weights = bestPoint.weights;
    s.triangle = bestTriangle;
    s.position = bestPoint.position;
    s.distance = norm(sub(bestPoint.position, p));
    s.normal = mesh_.triangleNormal(bestTriangle);
    return s;
}

std::vector<SurfaceSample> SurfaceProjector::project(std::span<const Point3> points) const {
    std::vector<SurfaceSample> out(points.size());
    RegionFailure failure;
#pragma omp parallel for schedule(static)
    for (std::size_t i = 0; i < points.size(); ++i) {
        failure.run([&] { out[i] = project(points[i]); });
    }
    failure.rethrow();
    return out;
}
