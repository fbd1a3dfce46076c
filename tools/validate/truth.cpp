#include "truth.h"

#include "core/numeric.h"
#include "maps/cycleTime.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <queue>

namespace validate {

namespace {
constexpr double pi = std::numbers::pi;
} // namespace

std::vector<double> fastMarching(const SurfaceMesh& mesh, const std::vector<double>& speed,
                                 const std::vector<std::pair<int, double>>& seeds) {
    const int n = mesh.vertexCount();
    std::vector<double> t(static_cast<std::size_t>(n), std::numeric_limits<double>::infinity());
    std::vector<char> known(static_cast<std::size_t>(n), 0);
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    for (const auto& [v, time] : seeds) {
        if (time < t[static_cast<std::size_t>(v)]) {
            t[static_cast<std::size_t>(v)] = time;
            heap.push({time, v});
        }
    }
    const auto at = [&](int v) { return t[static_cast<std::size_t>(v)]; };
    while (!heap.empty()) {
        const auto [time, v] = heap.top();
        heap.pop();
        if (known[static_cast<std::size_t>(v)] || time > at(v)) {
            continue;
        }
        known[static_cast<std::size_t>(v)] = 1;
        for (const int tri : mesh.vertexTriangles(v)) {
            const MeshTriangle& tr = mesh.triangles()[static_cast<std::size_t>(tri)];
            for (const int c : tr) {
                if (known[static_cast<std::size_t>(c)]) {
                    continue;
                }
                const double f = 1.0 / speed[static_cast<std::size_t>(c)];
                double best = at(c);
                int other[2];
                int k = 0;
                for (const int x : tr) {
                    if (x != c) {
                        other[k++] = x;
                    }
                }
                for (const int x : other) {
                    if (known[static_cast<std::size_t>(x)]) {
                        best = std::min(best, at(x) + f * norm(sub(mesh.point(x), mesh.point(c))));
                    }
                }
                if (known[static_cast<std::size_t>(other[0])] &&
                    known[static_cast<std::size_t>(other[1])]) {
                    int a = other[0];
                    int b = other[1];
                    if (at(a) > at(b)) {
                        std::swap(a, b);
                    }
                    const Point3 ca = sub(mesh.point(a), mesh.point(c));
                    const Point3 cb = sub(mesh.point(b), mesh.point(c));
                    const double la = norm(cb); // a = |BC|
                    const double lb = norm(ca); // b = |AC|
                    const double cosG = dot(ca, cb) / (la * lb);
                    const double sin2 = 1.0 - cosG * cosG;
                    const double u = at(b) - at(a);
                    const double qa = la * la + lb * lb - 2.0 * la * lb * cosG;
                    const double qb = 2.0 * lb * u * (la * cosG - lb);
                    const double qc = lb * lb * (u * u - f * f * la * la * sin2);
                    const double disc = qb * qb - 4.0 * qa * qc;
                    if (disc >= 0.0 && qa > 0.0 && cosG > 0.0) {
                        const double root = (-qb + std::sqrt(disc)) / (2.0 * qa);
                        const double ratio = lb * (root - u) / root;
                        if (u < root && la * cosG < ratio && ratio < la / cosG) {
                            best = std::min(best, at(a) + root);
                        }
                    }
                }
                if (best < at(c)) {
                    t[static_cast<std::size_t>(c)] = best;
                    heap.push({best, c});
                }
            }
        }
    }
    return t;
}

void addFocusSeeds(const SurfaceMesh& mesh, const std::vector<double>& speed, int focus, double t0,
                   std::vector<std::pair<int, double>>& seeds) {
    for (int u = 0; u < mesh.vertexCount(); ++u) {
        const double d = norm(sub(mesh.point(u), mesh.point(focus)));
        if (d < 2.5 * mesh.meanEdgeLength()) {
            seeds.emplace_back(u, t0 + d / speed[static_cast<std::size_t>(u)]);
        }
    }
}

const char* patternName(Pattern p) {
    switch (p) {
    case Pattern::sphereFocal:
        return "sphere-focal";
    case Pattern::atriumSlow:
        return "atrium-slow";
    case Pattern::atriumBlock:
        return "atrium-block";
    case Pattern::atriumTwo:
        return "atrium-two";
    case Pattern::sphereOrifice:
        return "sphere-orifice";
    case Pattern::sphereLine:
        return "sphere-line";
    }
    return "";
}
bool isFocal(Pattern p) {
    return p != Pattern::sphereOrifice && p != Pattern::sphereLine;
}

// One synthetic case with its truth.
// Rotation truth of the reentry patterns, at a point of the surface.
double rotationTime(const Case& c, const Point3& p) {
    const Point3 d = unit(sub(p, c.centre));
    const auto frame = tangentFrame(c.axis);
    const double x = dot(d, frame[0]);
    const double y = dot(d, frame[1]);
    double angle = 0.0;
    if (c.pattern == Pattern::sphereOrifice) {
        angle = std::atan2(y, x);
    } else {
        // Elliptic angle nu around the segment from -f to f on the x axis.
        const double f = c.lineHalf;
        const double d1 = std::hypot(x - f, y);
        const double d2 = std::hypot(x + f, y);
        const double coshMu = std::max(1.0, (d1 + d2) / (2.0 * f));
        const double cosNu = std::clamp(x / (f * coshMu), -1.0, 1.0);
        angle = std::acos(cosNu);
        if (y < 0.0) {
            angle = -angle;
        }
    }
    if (angle < 0.0) {
        angle += 2.0 * pi;
    }
    return c.cycleLength * angle / (2.0 * pi);
}

double azimuthTime(const Point3& centre, const Point3& axis, double cycleLength, const Point3& p) {
    const Point3 d = unit(sub(p, centre));
    const auto frame = tangentFrame(axis);
    double angle = std::atan2(dot(d, frame[1]), dot(d, frame[0]));
    if (angle < 0.0) {
        angle += 2.0 * pi;
    }
    return cycleLength * angle / (2.0 * pi);
}

double rotationSpeed(const std::function<double(const Point3&)>& time, double cycleLength,
                     const Point3& p, const Point3& n) {
    const CycleTime cycle{true, cycleLength, 0.0};
    const auto frame = tangentFrame(n);
    const double h = 1e-3;
    Point3 gradient{0, 0, 0};
    for (const Point3& e : frame) {
        const double dt = cycle.difference(time(sub(p, scaled(e, h))), time(add(p, scaled(e, h))));
        gradient = add(gradient, scaled(e, dt / (2.0 * h)));
    }
    const double g = norm(gradient);
    return g > 0.0 ? 1.0 / g : std::numeric_limits<double>::quiet_NaN();
}

std::vector<Orifice> atriumOrifices() {
    return {{unit({-0.5, 0.6, 0.6}), 0.22},
            {unit({-0.5, -0.6, 0.6}), 0.22},
            {unit({-0.6, 0.7, -0.1}), 0.2},
            {unit({-0.6, -0.7, -0.1}), 0.2},
            {unit({0.8, 0.0, -0.6}), 0.5}};
}

Point3 atriumShape(const Point3& u) {
    const double r = 25.0 * (1.0 + 0.12 * u[0] * u[0] - 0.08 * u[2] + 0.04 * std::sin(3.0 * u[1]));
    return Point3{1.2 * r * u[0], 0.9 * r * u[1], r * u[2]};
}

Case makeCase(Pattern pattern, Random& rnd) {
    Case c;
    c.pattern = pattern;
    const bool atrium = pattern == Pattern::atriumSlow || pattern == Pattern::atriumBlock ||
                        pattern == Pattern::atriumTwo;
    std::vector<Orifice> orifices;
    std::vector<Point3> directions;
    if (atrium) {
        // Four pulmonary veins and the mitral valve.
        orifices = atriumOrifices();
        c.mesh = shapedMesh(5, orifices, atriumShape, directions);
    } else {
        const double cap = pattern == Pattern::sphereLine ? 0.75 : 0.61;
        orifices = pattern == Pattern::sphereLine
                       ? std::vector<Orifice>{{{0, 0, -1}, cap}}
                       : std::vector<Orifice>{{{0, 0, 1}, cap}, {{0, 0, -1}, cap}};
        c.mesh = shapedMesh(
            5, orifices, [](const Point3& u) { return scaled(u, 25.0); }, directions);
    }
    const SurfaceMesh surface = surfaceOf(c.mesh);
    const int n = surface.vertexCount();
    if (isFocal(pattern)) {
        const double cv = rnd.between(0.6, 1.0);
        c.speed.assign(static_cast<std::size_t>(n), cv);
        const auto randomVertex = [&] { return truncToInt(rnd.uniform() * (n - 1)); };
        const int focus = randomVertex();
        std::vector<std::pair<int, double>> seeds{{focus, 0.0}};
        c.foci.push_back(surface.point(focus));
        if (pattern == Pattern::atriumSlow || pattern == Pattern::atriumBlock) {
            // The region 12 to 20 mm from the focus along a random tangent direction.
            const Point3 f = surface.point(focus);
            const auto frame = tangentFrame(surface.normal(focus));
            const double a = rnd.between(0.0, 2.0 * pi);
            const Point3 dir = add(scaled(frame[0], std::cos(a)), scaled(frame[1], std::sin(a)));
            const Point3 centre = add(f, scaled(dir, rnd.between(12.0, 20.0)));
            const Point3 across = cross(surface.normal(focus), dir);
            for (int v = 0; v < n; ++v) {
                const Point3 d = sub(surface.point(v), centre);
                const bool inside = pattern == Pattern::atriumSlow
                                        ? norm(d) < 8.0
                                        : std::fabs(dot(d, dir)) < 0.9 &&
                                              std::fabs(dot(d, across)) < 12.0 &&
                                              std::fabs(dot(d, surface.normal(focus))) < 15.0;
                if (inside) {
                    c.speed[static_cast<std::size_t>(v)] =
                        pattern == Pattern::atriumSlow ? cv / 3.0 : cv / 50.0;
                    if (pattern == Pattern::atriumBlock) {
                        c.excluded3.push_back(surface.point(v));
                    }
                }
            }
        }
        if (pattern == Pattern::atriumTwo) {
            int second = randomVertex();
            while (norm(sub(surface.point(second), surface.point(focus))) < 30.0) {
                second = randomVertex();
            }
            seeds.emplace_back(second, rnd.between(10.0, 30.0));
            c.foci.push_back(surface.point(second));
        }
        // The near field of each seed exactly, then fast marching.
        std::vector<std::pair<int, double>> start;
        for (const auto& [v, t0] : seeds) {
            addFocusSeeds(surface, c.speed, v, t0, start);
        }
        c.vertexTime = fastMarching(surface, c.speed, start);
        const double latest = *std::max_element(c.vertexTime.begin(), c.vertexTime.end());
        c.cycleLength = std::round(1.8 * latest + 50.0);
        c.excluded5 = c.foci;
    } else {
        c.cycleLength = std::round(rnd.between(200.0, 300.0));
        if (pattern == Pattern::sphereOrifice) {
            c.axis = {0, 0, 1};
        } else {
            c.axis = {0, 0, 1};
            c.lineHalf = rnd.between(10.0, 15.0) / 25.0;
            // The line itself and its ends.
            const auto frame = tangentFrame(c.axis);
            for (int k = -10; k <= 10; ++k) {
                const double x = c.lineHalf * k / 10.0;
                const Point3 u = add(scaled(frame[0], x), scaled(c.axis, std::sqrt(1.0 - x * x)));
                c.excluded3.push_back(scaled(u, 25.0));
            }
        }
        for (int v = 0; v < n; ++v) {
            c.vertexTime.push_back(rotationTime(c, surface.point(v)));
        }
    }
    return c;
}

} // namespace validate
