#include "maps/conductionVelocity.h"

#include "core/parallel.h"
#include "maps/localFit.h"
#include "maps/nearbyPoints.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
const Velocity noVelocity{notANumber, {notANumber, notANumber, notANumber}};
constexpr int triangulationNeighbours = 12;
// The least length of a vertex's mean triangle gradient against the mean length of those
// gradients (1 where they agree, 0 where they cancel) for the vertex to have a gradient.
constexpr double minGradientCoherence = 0.5;

// The used points with their index in the full list.
struct UsedPoints {
    std::vector<int> original;
    std::vector<Point3> positions;
};

UsedPoints usedPoints(const VelocityData& data) {
    UsedPoints u;
    for (std::size_t i = 0; i < data.positions.size(); ++i) {
        if (data.used[i]) {
            u.original.push_back(static_cast<int>(i));
            u.positions.push_back(data.positions[i]);
        }
    }
    return u;
}

// The quadric fit of the used points `near` around `centre`, times relative to `reference`.
Velocity fitAround(const Point3& centre, const Point3& normal, double reference,
                   const std::vector<NearbyPoint>& near, const UsedPoints& used,
                   const VelocityData& data, const CycleTime& cycle, std::vector<Point3>& points,
                   std::vector<double>& values) {
    points.clear();
    values.clear();
    for (const NearbyPoint& p : near) {
        const auto i = static_cast<std::size_t>(used.original[static_cast<std::size_t>(p.index)]);
        points.push_back(data.positions[i]);
        values.push_back(cycle.difference(reference, data.times[i]));
    }
    return velocityOf(fitSurfaceGradient(centre, normal, points, values, 2));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

} // namespace

Velocity velocityOf(const SurfaceGradient& g) {
    const double length = norm(g.gradient);
    if (!g.valid || !(length > 0.0) || !std::isfinite(length)) {
        return noVelocity;
    }
    return {1.0 / length, scaled(g.gradient, 1.0 / length)};
}

std::vector<Velocity> triangulationVelocity(const VelocityData& data, const CycleTime& cycle,
                                            const FieldSettings& s) {
    const UsedPoints used = usedPoints(data);
    std::vector<Velocity> out(data.positions.size(), noVelocity);
    const PointIndex index(used.positions, static_cast<float>(s.triangleMaxEdge),
                           triangulationNeighbours + 1);
    const double minCos = std::cos(s.triangleMinAngleDeg * std::numbers::pi / 180.0);
    const auto count = static_cast<std::int64_t>(used.positions.size());
    RegionFailure failure;
#pragma omp parallel
    {
        std::vector<NearbyPoint> near;
        std::vector<double> speeds;
#pragma omp for schedule(dynamic, 64)
        for (std::int64_t k = 0; k < count; ++k) {
            failure.run([&] {
                const auto i = static_cast<std::size_t>(used.original[static_cast<std::size_t>(k)]);
                const Point3& a = data.positions[i];
                index.within(a, s.triangleMaxEdge, triangulationNeighbours + 1, near);
                std::erase_if(near, [&](const NearbyPoint& p) {
                    return p.index == k || p.distance < s.triangleMinEdge;
                });
                speeds.clear();
                Point3 directionSum{0, 0, 0};
                for (std::size_t x = 0; x < near.size(); ++x) {
                    for (std::size_t y = x + 1; y < near.size(); ++y) {
                        const auto j = static_cast<std::size_t>(
                            used.original[static_cast<std::size_t>(near[x].index)]);
                        const auto l = static_cast<std::size_t>(
                            used.original[static_cast<std::size_t>(near[y].index)]);
                        const double dj = cycle.difference(data.times[i], data.times[j]);
                        const double dl = cycle.difference(data.times[i], data.times[l]);
                        if (dj < s.triangleMinDt || dl < s.triangleMinDt) {
                            continue;
                        }
                        const Point3 ab = sub(data.positions[j], a);
                        const Point3 ac = sub(data.positions[l], a);
                        const double bc = norm(sub(data.positions[l], data.positions[j]));
                        if (bc < s.triangleMinEdge || bc > s.triangleMaxEdge) {
                            continue;
                        }
                        const double cosAngle = dot(ab, ac) / (near[x].distance * near[y].distance);
                        if (cosAngle > minCos) {
                            continue;
                        }
                        const Velocity v = velocityOf(
                            triangleGradient(a, data.positions[j], data.positions[l], 0.0, dj, dl));
                        if (v.valid()) {
                            speeds.push_back(v.speed);
                            directionSum = {directionSum[0] + v.direction[0],
                                            directionSum[1] + v.direction[1],
                                            directionSum[2] + v.direction[2]};
                        }
                    }
                }
                if (!speeds.empty()) {
                    const Point3& n = data.normals[i];
                    const Point3 tangent = sub(directionSum, scaled(n, dot(directionSum, n)));
                    const Point3 direction = unit(tangent);
                    if (norm(direction) > 0.0) {
                        out[i] = {median(speeds), direction};
                    }
                }
            });
        }
    }
    failure.rethrow();
    return out;
}

std::vector<Velocity> quadricVelocity(const VelocityData& data, const CycleTime& cycle,
                                      const FieldSettings& s) {
    const UsedPoints used = usedPoints(data);
    std::vector<Velocity> out(data.positions.size(), noVelocity);
    const PointIndex index(used.positions, static_cast<float>(s.fitRadius), s.fitPoints + 1);
    const auto count = static_cast<std::int64_t>(used.positions.size());
    RegionFailure failure2;
#pragma omp parallel
    {
        std::vector<NearbyPoint> near;
        std::vector<Point3> points;
        std::vector<double> values;
#pragma omp for schedule(dynamic, 64)
        for (std::int64_t k = 0; k < count; ++k) {
            failure2.run([&] {
                const auto i = static_cast<std::size_t>(used.original[static_cast<std::size_t>(k)]);
                index.within(data.positions[i], s.fitRadius, s.fitPoints + 1, near);
                if (static_cast<int>(near.size()) < s.fitMinNeighbours + 1) {
                    return;
                }
                out[i] = fitAround(data.positions[i], data.normals[i], data.times[i], near, used,
                                   data, cycle, points, values);
            });
        }
    }
    failure2.rethrow();
    return out;
}

std::vector<Velocity> vertexFitVelocity(const SurfaceMesh& mesh, const VelocityData& data,
                                        const CycleTime& cycle, const FieldSettings& s) {
    const UsedPoints used = usedPoints(data);
    std::vector<Velocity> out(static_cast<std::size_t>(mesh.vertexCount()), noVelocity);
    const PointIndex index(used.positions, static_cast<float>(s.fitRadius), s.fitPoints);
    RegionFailure failure3;
#pragma omp parallel
    {
        std::vector<NearbyPoint> near;
        std::vector<Point3> points;
        std::vector<double> values;
#pragma omp for schedule(dynamic, 256)
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            failure3.run([&] {
                index.within(mesh.point(v), s.fitRadius, s.fitPoints, near);
                if (static_cast<int>(near.size()) < s.fitMinNeighbours + 1) {
                    return;
                }
                const auto nearestPoint = static_cast<std::size_t>(
                    used.original[static_cast<std::size_t>(near.front().index)]);
                out[static_cast<std::size_t>(v)] =
                    fitAround(mesh.point(v), mesh.normal(v), data.times[nearestPoint], near, used,
                              data, cycle, points, values);
            });
        }
    }
    failure3.rethrow();
    return out;
}

std::vector<Velocity> meshGradientVelocity(const SurfaceMesh& mesh, std::span<const double> times,
                                           const CycleTime& cycle) {
    std::vector<Velocity> out(static_cast<std::size_t>(mesh.vertexCount()), noVelocity);
    const auto timeOf = [&](int v) { return times[static_cast<std::size_t>(v)]; };
    RegionFailure failure4;
#pragma omp parallel
    {
        std::vector<Point3> points;
        std::vector<double> values;
#pragma omp for schedule(dynamic, 256)
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            failure4.run([&] {
                const double tv = timeOf(v);
                if (!std::isfinite(tv)) {
                    return;
                }
                SurfaceGradient g;
                if (mesh.hasTriangles()) {
                    Point3 sum{0, 0, 0};
                    double totalArea = 0.0;
                    double lengths = 0.0;
                    for (const int t : mesh.vertexTriangles(v)) {
                        const MeshTriangle& tri = mesh.triangles()[static_cast<std::size_t>(t)];
                        const double d1 = cycle.difference(tv, timeOf(tri[1])) -
                                          cycle.difference(tv, timeOf(tri[0]));
                        const double d2 = cycle.difference(tv, timeOf(tri[2])) -
                                          cycle.difference(tv, timeOf(tri[0]));
                        const SurfaceGradient tg =
                            triangleGradient(mesh.point(tri[0]), mesh.point(tri[1]),
                                             mesh.point(tri[2]), 0.0, d1, d2);
                        if (!tg.valid || !std::isfinite(d1) || !std::isfinite(d2)) {
                            continue;
                        }
                        const double area =
                            0.5 * norm(cross(sub(mesh.point(tri[1]), mesh.point(tri[0])),
                                             sub(mesh.point(tri[2]), mesh.point(tri[0]))));
                        sum = {sum[0] + area * tg.gradient[0], sum[1] + area * tg.gradient[1],
                               sum[2] + area * tg.gradient[2]};
                        lengths += area * norm(tg.gradient);
                        totalArea += area;
                        g.valid = true;
                    }
                    g.gradient = totalArea > 0.0 ? scaled(sum, 1.0 / totalArea) : sum;
                    // Where the triangles' gradients point different ways (the focus of a
                    // spreading wave, the line where two fronts meet) the vertex has none.
                    g.valid = g.valid && norm(sum) >= minGradientCoherence * lengths;
                } else {
                    points.assign(1, mesh.point(v));
                    values.assign(1, 0.0);
                    for (const int u : mesh.neighbours(v)) {
                        if (std::isfinite(timeOf(u))) {
                            points.push_back(mesh.point(u));
                            values.push_back(cycle.difference(tv, timeOf(u)));
                        }
                    }
                    g = fitSurfaceGradient(mesh.point(v), mesh.normal(v), points, values, 1);
                }
                out[static_cast<std::size_t>(v)] = velocityOf(g);
            });
        }
    }
    failure4.rethrow();
    return out;
}

void keepPhysical(std::span<Velocity> velocities, double maxSpeed) {
    for (Velocity& v : velocities) {
        if (v.valid() && !(v.speed <= maxSpeed)) {
            v = noVelocity;
        }
    }
}

void keepSupported(std::span<Velocity> velocities, const SurfaceMesh& mesh,
                   const VelocityData& data, const FieldSettings& s) {
    const UsedPoints used = usedPoints(data);
    const PointIndex index(used.positions, static_cast<float>(s.fitRadius), s.fitPoints);
    const int needed = s.fitMinNeighbours + 1;
    RegionFailure failure5;
#pragma omp parallel
    {
        std::vector<NearbyPoint> near;
#pragma omp for schedule(dynamic, 256)
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            failure5.run([&] {
                index.within(mesh.point(v), s.fitRadius, needed, near);
                if (static_cast<int>(near.size()) < needed) {
                    velocities[static_cast<std::size_t>(v)] = noVelocity;
                }
            });
        }
    }
    failure5.rethrow();
}
