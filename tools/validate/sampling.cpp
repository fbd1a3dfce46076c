#include "sampling.h"

#include "core/numeric.h"
#include "maps/cycleTime.h"
#include "maps/localFit.h"

#include <algorithm>
#include <cmath>

namespace validate {

Sampled sampleMap(const Case& c, Random& rnd) {
    Sampled s;
    const int count = truncToInt(std::exp(rnd.between(std::log(300.0), std::log(3000.0))));
    const double noise = rnd.between(2.0, 5.0);
    std::vector<double> cumulative;
    double total = 0.0;
    for (const MeshTriangle& t : c.mesh.triangles) {
        total += triangleArea(c.mesh, t);
        cumulative.push_back(total);
    }
    const CycleTime cycle{!isFocal(c.pattern), c.cycleLength, 0.0};
    while (static_cast<int>(s.points.size()) < count) {
        const double pick = rnd.uniform() * total;
        const auto k = static_cast<std::size_t>(
            std::lower_bound(cumulative.begin(), cumulative.end(), pick) - cumulative.begin());
        const MeshTriangle& t = c.mesh.triangles[std::min(k, c.mesh.triangles.size() - 1)];
        bool blocked = false;
        for (const int v : t) {
            blocked = blocked || (!c.speed.empty() &&
                                  c.speed[static_cast<std::size_t>(v)] < 0.1 * c.speed[0] &&
                                  c.pattern == Pattern::atriumBlock);
        }
        if (blocked) {
            continue;
        }
        double r1 = rnd.uniform();
        double r2 = rnd.uniform();
        if (r1 + r2 > 1.0) {
            r1 = 1.0 - r1;
            r2 = 1.0 - r2;
        }
        const Point3& a = c.mesh.points[static_cast<std::size_t>(t[0])];
        const Point3& b = c.mesh.points[static_cast<std::size_t>(t[1])];
        const Point3& d = c.mesh.points[static_cast<std::size_t>(t[2])];
        const Point3 p = add(a, add(scaled(sub(b, a), r1), scaled(sub(d, a), r2)));
        const Point3 normal = unit(cross(sub(b, a), sub(d, a)));
        const double ta = c.vertexTime[static_cast<std::size_t>(t[0])];
        const double tb = c.vertexTime[static_cast<std::size_t>(t[1])];
        const double td = c.vertexTime[static_cast<std::size_t>(t[2])];
        double truth = 0.0;
        Point3 gradient{0, 0, 0};
        if (isFocal(c.pattern)) {
            truth = ta + r1 * (tb - ta) + r2 * (td - ta);
            const SurfaceGradient g = triangleGradient(a, b, d, ta, tb, td);
            // The prescribed speed along the direction of the front.
            double speed = 0.0;
            for (const int v : t) {
                speed += c.speed[static_cast<std::size_t>(v)] / 3.0;
            }
            gradient = scaled(unit(g.gradient), 1.0 / speed);
        } else {
            truth = rotationTime(c, p);
            const auto frame = tangentFrame(normal);
            const double h = 1e-3;
            for (const Point3& e : frame) {
                const double dt = cycle.difference(rotationTime(c, sub(p, scaled(e, h))),
                                                   rotationTime(c, add(p, scaled(e, h))));
                gradient = add(gradient, scaled(e, dt / (2.0 * h)));
            }
        }
        double measured = truth + noise * rnd.gaussian();
        if (rnd.uniform() < 0.015) {
            measured += (rnd.uniform() < 0.5 ? -1.0 : 1.0) * rnd.between(30.0, 80.0);
        }
        if (isFocal(c.pattern)) {
            measured += 20.0;
        } else {
            measured = cycle.wrap(measured);
        }
        const double offset = (rnd.uniform() < 0.5 ? -1.0 : 1.0) * rnd.between(1.0, 3.0);
        s.points.push_back(add(p, scaled(normal, offset)));
        s.onSurface.push_back(p);
        s.trueTime.push_back(isFocal(c.pattern) ? truth + 20.0 : truth);
        s.time.push_back(measured);
        s.trueGradient.push_back(gradient);
        s.excluded.push_back(nearAny(p, c.excluded5, 5.0) || nearAny(p, c.excluded3, 3.0) ? 1 : 0);
    }
    return s;
}

namespace {

// A point picked uniformly on the surface: its triangle and barycentric weights.
struct SurfacePick {
    std::size_t triangle;
    double r1;
    double r2;
    Point3 position;
    Point3 normal;
};

SurfacePick pickOnSurface(const Mesh& m, const std::vector<double>& cumulative, Random& rnd) {
    const double pick = rnd.uniform() * cumulative.back();
    const auto k = static_cast<std::size_t>(
        std::lower_bound(cumulative.begin(), cumulative.end(), pick) - cumulative.begin());
    SurfacePick s{std::min(k, m.triangles.size() - 1), rnd.uniform(), rnd.uniform(), {}, {}};
    if (s.r1 + s.r2 > 1.0) {
        s.r1 = 1.0 - s.r1;
        s.r2 = 1.0 - s.r2;
    }
    const MeshTriangle& t = m.triangles[s.triangle];
    const Point3& a = m.points[static_cast<std::size_t>(t[0])];
    const Point3& b = m.points[static_cast<std::size_t>(t[1])];
    const Point3& d = m.points[static_cast<std::size_t>(t[2])];
    s.position = add(a, add(scaled(sub(b, a), s.r1), scaled(sub(d, a), s.r2)));
    s.normal = unit(cross(sub(b, a), sub(d, a)));
    return s;
}

bool inGap(const Point3& p, const std::vector<Disc>& gaps) {
    return std::any_of(gaps.begin(), gaps.end(),
                       [&](const Disc& g) { return norm(sub(p, g.centre)) < g.radius; });
}

} // namespace

MapPoints sampleSurface(const Mesh& surface, const std::vector<double>& vertexTime,
                        const MapRecipe& recipe, Random& rnd) {
    MapPoints s;
    const int count = truncToInt(rnd.logBetween(recipe.minCount, recipe.maxCount));
    const double noise = rnd.between(recipe.minNoise, recipe.maxNoise);
    const bool periodic = recipe.cycleLength > 0.0;
    const CycleTime cycle{periodic, recipe.cycleLength, 0.0};
    std::vector<double> cumulative;
    double total = 0.0;
    for (const MeshTriangle& t : surface.triangles) {
        total += triangleArea(surface, t);
        cumulative.push_back(total);
    }
    const auto record = [&](const Point3& at, const Point3& onSurface, double truth, double shift) {
        double measured = truth + noise * rnd.gaussian();
        if (rnd.uniform() < 0.015) {
            measured += (rnd.uniform() < 0.5 ? -1.0 : 1.0) * rnd.between(30.0, 80.0);
        }
        measured += shift + recipe.timeOffset;
        s.points.push_back(at);
        s.onSurface.push_back(onSurface);
        s.trueTime.push_back(cycle.wrap(truth + recipe.timeOffset));
        s.time.push_back(cycle.wrap(measured));
    };
    const auto vertexTruth = [&](int v) {
        const Point3& p = surface.points[static_cast<std::size_t>(v)];
        return recipe.timeAt ? recipe.timeAt(p) : vertexTime[static_cast<std::size_t>(v)];
    };
    const int clustered = recipe.clinical ? count / 10 : 0;
    while (static_cast<int>(s.points.size()) < count - clustered) {
        const SurfacePick pick = pickOnSurface(surface, cumulative, rnd);
        if (inGap(pick.position, recipe.gaps)) {
            continue;
        }
        double truth = 0.0;
        if (recipe.timeAt) {
            truth = recipe.timeAt(pick.position);
        } else {
            const MeshTriangle& t = surface.triangles[pick.triangle];
            const double ta = vertexTime[static_cast<std::size_t>(t[0])];
            const double tb = vertexTime[static_cast<std::size_t>(t[1])];
            const double td = vertexTime[static_cast<std::size_t>(t[2])];
            truth = ta + pick.r1 * (tb - ta) + pick.r2 * (td - ta);
        }
        const bool far = recipe.clinical && rnd.uniform() < 0.1;
        const double offset = (rnd.uniform() < 0.5 ? -1.0 : 1.0) *
                              (far ? rnd.between(5.0, 25.0) : rnd.between(1.0, 3.0));
        record(add(pick.position, scaled(pick.normal, offset)), pick.position, truth, 0.0);
    }
    // Several points on one vertex: vertices of a triangle picked by area, outside the gaps.
    while (static_cast<int>(s.points.size()) < count) {
        const SurfacePick pick = pickOnSurface(surface, cumulative, rnd);
        const int v = surface.triangles[pick.triangle][static_cast<std::size_t>(rnd.integer(0, 2))];
        const Point3& p = surface.points[static_cast<std::size_t>(v)];
        if (inGap(p, recipe.gaps)) {
            continue;
        }
        const int k = rnd.integer(2, 5);
        for (int j = 0; j < k && static_cast<int>(s.points.size()) < count; ++j) {
            record(p, p, vertexTruth(v), 0.0);
        }
    }
    for (const int v : recipe.earlyVertices) {
        const Point3& p = surface.points[static_cast<std::size_t>(v)];
        record(p, p, vertexTruth(v), -rnd.between(50.0, 100.0));
    }
    if (recipe.clinical) {
        // The clinical systems export points in no particular order of position.
        for (std::size_t i = s.points.size(); i > 1; --i) {
            const auto j = static_cast<std::size_t>(rnd.uniform() * static_cast<double>(i));
            const std::size_t k = std::min(j, i - 1);
            std::swap(s.points[i - 1], s.points[k]);
            std::swap(s.onSurface[i - 1], s.onSurface[k]);
            std::swap(s.trueTime[i - 1], s.trueTime[k]);
            std::swap(s.time[i - 1], s.time[k]);
        }
    }
    return s;
}

} // namespace validate
