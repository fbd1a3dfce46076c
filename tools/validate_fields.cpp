// Validates the fields stage on synthetic maps with known truth and prints the accuracy table of
// the README:
//
//   validate_fields [--cases N] [--seed S] [--work DIR] [--smooth W] [--no-engine]
//
// Every case is a surface mesh with triangles (an icosphere of 25 mm radius or an atrium-like
// deformed ellipsoid, with orifices), an activation pattern with known truth, and a clinical-like
// map sampled from it:
//  - sphere-focal: one focus, uniform speed; times by the fast marching method on the mesh
//    (Kimmel & Sethian 1998, PNAS 95:8431);
//  - atrium-slow: one focus and a disc of slow conduction (a third of the speed);
//  - atrium-block: one focus and a line of block (a strip of 1/50 of the speed) that the wave
//    must go around;
//  - atrium-two: two foci, the second firing 10 to 30 ms after the first;
//  - sphere-orifice: reentry around the orifice axis, T = CL * azimuth / (2 pi);
//  - sphere-line: reentry around a line of block at the north pole, T = CL * nu / (2 pi) with nu
//    the elliptic angle around the line (an orifice covers the south pole, where the rotation's
//    second centre lies).
// Maps: 300 to 3,000 points (log-uniform) spread by area, 1 to 3 mm off the surface, Gaussian
// LAT noise of 2 to 5 ms, 1.5 % outliers shifted by 30 to 80 ms.
//
// Measured per case: the RMSE of the mesh times against the truth at the vertices; the hold-out
// SNR (10 % of the points held out, NMSE = sum of squared errors / sum of squared deviations
// from the mean, SNR = 20 log10(1 / NMSE)) of the stage and of nearest-neighbour interpolation on
// the same split; per velocity method the median relative speed error, the median signed
// relative error (bias) and the median direction error (at the points, or at the vertices within
// 5 mm of a point; 5 mm around a focus and 3 mm around a line of block are left out, where the
// true velocity has no value); and, through the engine run on the case folder (the real
// pipeline: loop and focal searches, then the fields stage), the distance of the top-ranked
// source to the truth (a focus, or the rotation axis for a circuit) and the focal sites more than
// 5 mm from every true focus (false sites).

#include "core/caseFiles.h"
#include "log/log.h"
#include "maps/activationField.h"
#include "maps/conductionVelocity.h"
#include "maps/outlierTest.h"
#include "maps/surfaceMesh.h"
#include "maps/surfaceProjection.h"
#include "output/runContext.h"
#include "pipeline/run.h"
#include "settings/options.h"

#include <algorithm>
#include <args.hxx>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <numbers>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr double pi = std::numbers::pi;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// ---- Random numbers, the same on every standard library ------------------------------------

class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    double uniform() { return static_cast<double>(engine_() >> 5) / 134217728.0; }
    double between(double a, double b) { return a + (b - a) * uniform(); }
    double gaussian() {
        // Box-Muller.
        const double u = std::max(uniform(), 1e-12);
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * pi * uniform());
    }
    Point3 direction() {
        const double z = between(-1.0, 1.0);
        const double a = between(0.0, 2.0 * pi);
        const double s = std::sqrt(std::max(0.0, 1.0 - z * z));
        return {s * std::cos(a), s * std::sin(a), z};
    }

private:
    std::mt19937 engine_;
};

// ---- Meshes ------------------------------------------------------------------------------------

struct Mesh {
    std::vector<Point3> points;
    std::vector<MeshTriangle> triangles;
};

// The icosphere of unit radius after `levels` subdivisions.
Mesh icosphere(int levels) {
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    Mesh m;
    for (const Point3& p : std::vector<Point3>{{-1, t, 0},
                                               {1, t, 0},
                                               {-1, -t, 0},
                                               {1, -t, 0},
                                               {0, -1, t},
                                               {0, 1, t},
                                               {0, -1, -t},
                                               {0, 1, -t},
                                               {t, 0, -1},
                                               {t, 0, 1},
                                               {-t, 0, -1},
                                               {-t, 0, 1}}) {
        m.points.push_back(unit(p));
    }
    m.triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                   {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                   {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                   {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<int, int>, int> middle;
        const auto mid = [&](int a, int b) {
            const auto key = std::pair{std::min(a, b), std::max(a, b)};
            const auto found = middle.find(key);
            if (found != middle.end()) {
                return found->second;
            }
            m.points.push_back(unit(
                add(m.points[static_cast<std::size_t>(a)], m.points[static_cast<std::size_t>(b)])));
            const int index = static_cast<int>(m.points.size()) - 1;
            middle[key] = index;
            return index;
        };
        std::vector<MeshTriangle> next;
        for (const MeshTriangle& tri : m.triangles) {
            const int a = mid(tri[0], tri[1]);
            const int b = mid(tri[1], tri[2]);
            const int c = mid(tri[2], tri[0]);
            next.push_back({tri[0], a, c});
            next.push_back({tri[1], b, a});
            next.push_back({tri[2], c, b});
            next.push_back({a, b, c});
        }
        m.triangles = std::move(next);
    }
    return m;
}

// An orifice: the cap of unit directions within `angle` (radians) of `axis`.
struct Orifice {
    Point3 axis;
    double angle;
};

// The unit-sphere mesh without its orifices, shaped by `shape` (unit direction -> point).
template <typename Shape>
Mesh shapedMesh(int levels, const std::vector<Orifice>& orifices, Shape shape,
                std::vector<Point3>& directions) {
    const Mesh sphere = icosphere(levels);
    std::vector<int> index(sphere.points.size(), -1);
    Mesh m;
    directions.clear();
    for (std::size_t v = 0; v < sphere.points.size(); ++v) {
        const Point3& u = sphere.points[v];
        const bool open = std::any_of(orifices.begin(), orifices.end(), [&](const Orifice& o) {
            return dot(u, o.axis) > std::cos(o.angle);
        });
        if (!open) {
            index[v] = static_cast<int>(m.points.size());
            m.points.push_back(shape(u));
            directions.push_back(u);
        }
    }
    for (const MeshTriangle& t : sphere.triangles) {
        const MeshTriangle r{index[static_cast<std::size_t>(t[0])],
                             index[static_cast<std::size_t>(t[1])],
                             index[static_cast<std::size_t>(t[2])]};
        if (r[0] >= 0 && r[1] >= 0 && r[2] >= 0) {
            m.triangles.push_back(r);
        }
    }
    return m;
}

// ---- Truth ------------------------------------------------------------------------------------

// Fast marching on a triangle mesh with a speed per vertex (Kimmel & Sethian 1998, PNAS
// 95:8431): the first arrival times from `seeds` (vertex, time).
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

enum class Pattern { sphereFocal, atriumSlow, atriumBlock, atriumTwo, sphereOrifice, sphereLine };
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
struct Case {
    Pattern pattern;
    Mesh mesh;
    std::vector<double> vertexTime; // truth at the vertices
    std::vector<double> speed;      // prescribed speed per vertex (focal patterns)
    std::vector<Point3> foci;
    Point3 axis{0, 0, 0}; // rotation axis through the centre (reentry)
    Point3 centre{0, 0, 0};
    double cycleLength = 0.0;
    // Analytic truth (reentry): time at a point.
    double lineHalf = 0.0; // half length of the line of block, in unit-sphere units
    double radius = 25.0;
    // Points to leave out of the velocity errors: foci (5 mm) and blocked vertices (3 mm).
    std::vector<Point3> excluded5;
    std::vector<Point3> excluded3;
};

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

Case makeCase(Pattern pattern, Random& rnd) {
    Case c;
    c.pattern = pattern;
    const bool atrium = pattern == Pattern::atriumSlow || pattern == Pattern::atriumBlock ||
                        pattern == Pattern::atriumTwo;
    std::vector<Orifice> orifices;
    std::vector<Point3> directions;
    if (atrium) {
        // Four pulmonary veins and the mitral valve.
        orifices = {{unit({-0.5, 0.6, 0.6}), 0.22},
                    {unit({-0.5, -0.6, 0.6}), 0.22},
                    {unit({-0.6, 0.7, -0.1}), 0.2},
                    {unit({-0.6, -0.7, -0.1}), 0.2},
                    {unit({0.8, 0.0, -0.6}), 0.5}};
        c.mesh = shapedMesh(
            5, orifices,
            [](const Point3& u) {
                const double r =
                    25.0 * (1.0 + 0.12 * u[0] * u[0] - 0.08 * u[2] + 0.04 * std::sin(3.0 * u[1]));
                return Point3{1.2 * r * u[0], 0.9 * r * u[1], r * u[2]};
            },
            directions);
    } else {
        const double cap = pattern == Pattern::sphereLine ? 0.75 : 0.61;
        orifices = pattern == Pattern::sphereLine
                       ? std::vector<Orifice>{{{0, 0, -1}, cap}}
                       : std::vector<Orifice>{{{0, 0, 1}, cap}, {{0, 0, -1}, cap}};
        c.mesh = shapedMesh(
            5, orifices, [](const Point3& u) { return scaled(u, 25.0); }, directions);
    }
    Array2D<float> coords(static_cast<int>(c.mesh.points.size()), 3, 0.0f);
    for (std::size_t v = 0; v < c.mesh.points.size(); ++v) {
        for (int k = 0; k < 3; ++k) {
            coords(static_cast<int>(v), k) =
                static_cast<float>(c.mesh.points[v][static_cast<std::size_t>(k)]);
        }
    }
    const SurfaceMesh surface = SurfaceMesh::fromTriangles(coords, c.mesh.triangles);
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
            for (int u = 0; u < n; ++u) {
                const double d = norm(sub(surface.point(u), surface.point(v)));
                if (d < 2.5 * surface.meanEdgeLength()) {
                    start.emplace_back(u, t0 + d / c.speed[static_cast<std::size_t>(u)]);
                }
            }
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

// ---- Maps ---------------------------------------------------------------------------------------

struct Sampled {
    std::vector<Point3> points;    // measured positions, off the surface
    std::vector<Point3> onSurface; // where they were sampled
    std::vector<double> trueTime;
    std::vector<double> time; // measured
    std::vector<Point3> trueGradient;
    std::vector<char> excluded; // no true velocity there
};

double triangleArea(const Mesh& m, const MeshTriangle& t) {
    return 0.5 * norm(cross(sub(m.points[static_cast<std::size_t>(t[1])],
                                m.points[static_cast<std::size_t>(t[0])]),
                            sub(m.points[static_cast<std::size_t>(t[2])],
                                m.points[static_cast<std::size_t>(t[0])])));
}

bool nearAny(const Point3& p, const std::vector<Point3>& list, double radius) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Point3& q) { return norm(sub(p, q)) < radius; });
}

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

// ---- Measures -----------------------------------------------------------------------------------

double median(std::vector<double> v) {
    if (v.empty()) {
        return nan;
    }
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

double mean(const std::vector<double>& v) {
    if (v.empty()) {
        return nan;
    }
    double s = 0.0;
    for (const double x : v) {
        s += x;
    }
    return s / static_cast<double>(v.size());
}

struct VelocityErrors {
    std::vector<double> relative;
    std::vector<double> signedRelative;
    std::vector<double> angle;

    void add(const Velocity& est, const Point3& trueGradient) {
        const double g = norm(trueGradient);
        if (!est.valid() || !(g > 0.0)) {
            return;
        }
        const double speed = 1.0 / g;
        relative.push_back(std::fabs(est.speed - speed) / speed);
        signedRelative.push_back((est.speed - speed) / speed);
        const double c = std::clamp(dot(est.direction, scaled(trueGradient, 1.0 / g)), -1.0, 1.0);
        angle.push_back(std::acos(c) * 180.0 / pi);
    }
};

constexpr int methodCount = 4;
const char* methodNames[methodCount] = {"triangulation", "quadric", "mesh", "fit"};

struct CaseResult {
    Pattern pattern;
    int points = 0;
    double latRmse = nan;
    double nnRmse = nan;
    double snr = nan;
    double snrNearest = nan;
    double medianRel[methodCount];
    double bias[methodCount];
    double direction[methodCount];
    double topDistance = nan;
    bool topKindRight = false;
    int falseSites = 0;
    double seconds = 0.0;
};

Array2D<float> toFloats(const std::vector<Point3>& points) {
    Array2D<float> a(static_cast<int>(points.size()), 3, 0.0f);
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            a(static_cast<int>(i), k) = static_cast<float>(points[i][static_cast<std::size_t>(k)]);
        }
    }
    return a;
}

double distanceToAxis(const Point3& p, const Point3& centre, const Point3& axis) {
    const Point3 d = sub(p, centre);
    return norm(sub(d, scaled(axis, dot(d, axis))));
}

std::string formatted(double value, int decimals) {
    if (!std::isfinite(value)) {
        return "n/a";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The interpolation measures and the velocity errors, in the process, with the maps layer.
void measureFields(const Case& c, const Sampled& s, const FieldSettings& settings, Random& rnd,
                   CaseResult& r) {
    const Array2D<float> coords = toFloats(c.mesh.points);
    const SurfaceMesh mesh = SurfaceMesh::fromTriangles(coords, c.mesh.triangles);
    const SurfaceProjector projector(mesh);
    const CycleTime cycle = cycleTimeOf(s.points, s.time, c.cycleLength);
    std::vector<char> outliers = findOutliers(s.points, s.time, cycle, settings);
    const std::vector<SurfaceSample> samples = projector.project(s.points);
    const std::size_t count = s.points.size();

    // Hold-out: 10 % of the points out, the rest solved; the same split for nearest neighbour.
    std::vector<char> held(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        held[i] = rnd.uniform() < 0.1 ? 1 : 0;
    }
    // As the engine solves: the points that pass the neighbour test, then again without those
    // that the first mesh times miss (marked in `dropped`).
    const auto solveWith = [&](const std::vector<char>& keep, std::vector<char>& dropped) {
        dropped.assign(count, 0);
        ActivationField field;
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<Point3> pts;
            std::vector<SurfaceSample> smp;
            std::vector<double> tms;
            std::vector<std::size_t> index;
            for (std::size_t i = 0; i < count; ++i) {
                if (keep[i] && !outliers[i] && !dropped[i]) {
                    pts.push_back(s.points[i]);
                    smp.push_back(samples[i]);
                    tms.push_back(s.time[i]);
                    index.push_back(i);
                }
            }
            field = solveActivation(mesh, {pts, smp, tms}, cycle, settings);
            if (pass == 1) {
                break;
            }
            const std::vector<char> misfits = findMisfits(field, smp, tms, cycle, settings);
            bool any = false;
            for (std::size_t k = 0; k < misfits.size(); ++k) {
                if (misfits[k]) {
                    dropped[index[k]] = 1;
                    any = true;
                }
            }
            if (!any) {
                break;
            }
        }
        return field;
    };
    std::vector<char> training(count);
    for (std::size_t i = 0; i < count; ++i) {
        training[i] = held[i] ? 0 : 1;
    }
    std::vector<char> dropped;
    const ActivationField trained = solveWith(training, dropped);
    std::vector<Point3> trainingPoints;
    std::vector<int> trainingIndex;
    for (std::size_t i = 0; i < count; ++i) {
        if (training[i]) {
            trainingPoints.push_back(s.points[i]);
            trainingIndex.push_back(static_cast<int>(i));
        }
    }
    const PointIndex nearestIndex(trainingPoints, 5.0f);
    double heldMean = 0.0;
    int heldCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (held[i]) {
            heldMean += s.time[i];
            ++heldCount;
        }
    }
    heldMean /= std::max(heldCount, 1);
    double errStage = 0.0;
    double errNearest = 0.0;
    double spread = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!held[i]) {
            continue;
        }
        const double est = interpolate(trained.times, samples[i], cycle);
        const int nn =
            trainingIndex[static_cast<std::size_t>(nearestIndex.nearest(s.points[i]).index)];
        const double e1 = cycle.difference(s.time[i], est);
        const double e2 = cycle.difference(s.time[i], s.time[static_cast<std::size_t>(nn)]);
        const double dev =
            cycle.periodic ? cycle.difference(heldMean, s.time[i]) : s.time[i] - heldMean;
        errStage += e1 * e1;
        errNearest += e2 * e2;
        spread += dev * dev;
    }
    r.snr = 20.0 * std::log10(spread / errStage);
    r.snrNearest = 20.0 * std::log10(spread / errNearest);

    // All points: the mesh times against the truth, and the velocities.
    std::vector<char> all(count, 1);
    const ActivationField field = solveWith(all, dropped);
    for (std::size_t i = 0; i < count; ++i) {
        outliers[i] = outliers[i] || dropped[i] ? 1 : 0;
    }
    const double shift = isFocal(c.pattern) ? 20.0 : 0.0;
    double sum = 0.0;
    double sumNearest = 0.0;
    int vertices = 0;
    std::vector<Point3> usedPoints;
    std::vector<double> usedTimes;
    for (std::size_t i = 0; i < count; ++i) {
        if (!outliers[i]) {
            usedPoints.push_back(s.points[i]);
            usedTimes.push_back(s.time[i]);
        }
    }
    const PointIndex usedIndex(usedPoints, 5.0f);
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        const double est = field.times[static_cast<std::size_t>(v)];
        const double truth = c.vertexTime[static_cast<std::size_t>(v)] + shift;
        if (std::isfinite(est)) {
            const double e = cycle.difference(truth, est);
            sum += e * e;
            const double nn =
                usedTimes[static_cast<std::size_t>(usedIndex.nearest(mesh.point(v)).index)];
            const double en = cycle.difference(truth, nn);
            sumNearest += en * en;
            ++vertices;
        }
    }
    r.latRmse = std::sqrt(sum / std::max(vertices, 1));
    r.nnRmse = std::sqrt(sumNearest / std::max(vertices, 1));

    std::vector<Point3> positions(count);
    std::vector<Point3> normals(count);
    std::vector<char> used(count);
    for (std::size_t i = 0; i < count; ++i) {
        positions[i] = samples[i].position;
        normals[i] = samples[i].normal;
        used[i] = outliers[i] ? 0 : 1;
    }
    const VelocityData data{positions, normals, s.time, used};
    VelocityErrors errors[methodCount];
    std::vector<Velocity> tri = triangulationVelocity(data, cycle, settings);
    std::vector<Velocity> quad = quadricVelocity(data, cycle, settings);
    keepPhysical(tri, settings.maxSpeed);
    keepPhysical(quad, settings.maxSpeed);
    for (std::size_t i = 0; i < count; ++i) {
        if (used[i] && !s.excluded[i]) {
            errors[0].add(tri[i], s.trueGradient[i]);
            errors[1].add(quad[i], s.trueGradient[i]);
        }
    }
    // The velocities as the engine reports them: where the data support them, and physical.
    std::vector<Velocity> meshVelocity = meshGradientVelocity(mesh, field.times, cycle);
    std::vector<Velocity> fitVelocity = vertexFitVelocity(mesh, data, cycle, settings);
    for (std::vector<Velocity>* v : {&meshVelocity, &fitVelocity}) {
        keepSupported(*v, mesh, data, settings);
        keepPhysical(*v, settings.maxSpeed);
    }
    // The true gradient at a vertex: that of the nearest sample's triangle is not at hand, so
    // the truth is taken from the vertex field (focal) or the analytic rotation.
    const std::vector<Velocity> truthVelocity = meshGradientVelocity(
        mesh,
        [&] {
            std::vector<double> t(c.vertexTime);
            return t;
        }(),
        CycleTime{!isFocal(c.pattern), c.cycleLength, 0.0});
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        const auto k = static_cast<std::size_t>(v);
        const Point3& p = mesh.point(v);
        if (field.distance[k] > 5.0 || nearAny(p, c.excluded5, 5.0) ||
            nearAny(p, c.excluded3, 3.0) || !truthVelocity[k].valid()) {
            continue;
        }
        Point3 gradient = scaled(truthVelocity[k].direction, 1.0 / truthVelocity[k].speed);
        if (isFocal(c.pattern)) {
            gradient = scaled(truthVelocity[k].direction, 1.0 / c.speed[k]);
        }
        errors[2].add(meshVelocity[k], gradient);
        errors[3].add(fitVelocity[k], gradient);
    }
    for (int m = 0; m < methodCount; ++m) {
        r.medianRel[m] = median(errors[m].relative);
        r.bias[m] = median(errors[m].signedRelative);
        r.direction[m] = median(errors[m].angle);
    }
}

// The real pipeline on a case folder: the ranked sources it writes.
void measureRanking(const Case& c, const Sampled& s, const FieldSettings& settings,
                    const fs::path& root, CaseResult& r) {
    fs::remove_all(root);
    fs::create_directories(root / "input");
    fs::create_directories(root / "output");
    const int n = static_cast<int>(s.points.size());
    {
        std::ofstream map(root / "input" / "map.txt");
        char line[160];
        for (int i = 0; i < n; ++i) {
            const Point3& p = s.points[static_cast<std::size_t>(i)];
            std::snprintf(line, sizeof line, "%d : %.3f %.3f %.3f %.2f\n", i, p[0], p[1], p[2],
                          s.time[static_cast<std::size_t>(i)]);
            map << line;
        }
        std::ofstream mesh(root / "input" / case_files::meshFile(n));
        for (std::size_t v = 0; v < c.mesh.points.size(); ++v) {
            const Point3& p = c.mesh.points[v];
            std::snprintf(line, sizeof line, "%zu : %.4f %.4f %.4f\n", v, p[0], p[1], p[2]);
            mesh << line;
        }
        std::ofstream triangles(root / "input" / case_files::meshTriangles);
        for (const MeshTriangle& t : c.mesh.triangles) {
            triangles << t[0] << ' ' << t[1] << ' ' << t[2] << '\n';
        }
    }
    Options o;
    o.pointCount = n;
    o.latFile = "map.txt";
    o.root = root.string();
    o.period = truncToInt(c.cycleLength);
    o.fieldSettings = settings;
    MemorySink sink;
    const Log log(sink);
    WriteReport writes(log);
    const int status = runAnalysis(o, RunContext{o.root, log, writes}, {"validate_fields"});
    if (status != 0) {
        std::cerr << "engine run failed (" << status << ") in " << root << "\n" << sink.text();
        return;
    }
    std::ifstream sources(root / "output" / case_files::sourcesFile(0));
    std::string line;
    std::getline(sources, line);
    bool first = true;
    while (std::getline(sources, line)) {
        std::stringstream row(line);
        std::string cell;
        std::vector<std::string> cells;
        while (std::getline(row, cell, ',')) {
            cells.push_back(cell);
        }
        if (cells.size() < 10) {
            continue;
        }
        const std::string kind = cells[1];
        const Point3 p{std::stod(cells[2]), std::stod(cells[3]), std::stod(cells[4])};
        double distance = nan;
        if (kind == "focal") {
            distance = std::numeric_limits<double>::infinity();
            for (const Point3& f : c.foci) {
                distance = std::min(distance, norm(sub(p, f)));
            }
            if (!(distance <= 5.0)) {
                ++r.falseSites;
            }
        } else {
            distance = distanceToAxis(p, c.centre, c.axis);
        }
        if (first) {
            r.topDistance = distance;
            r.topKindRight = (kind == "focal") == isFocal(c.pattern);
            first = false;
        }
    }
}

struct Summary {
    std::vector<CaseResult> results;
};

void printTable(const std::vector<CaseResult>& results, bool engine) {
    std::map<std::string, std::vector<const CaseResult*>> groups;
    for (const CaseResult& r : results) {
        groups[patternName(r.pattern)].push_back(&r);
    }
    std::vector<const CaseResult*> everything;
    for (const CaseResult& r : results) {
        everything.push_back(&r);
    }
    const auto row = [&](const std::string& name, const std::vector<const CaseResult*>& rs) {
        std::vector<double> lat, nnLat, snr, snrNn, gain, top, falses, seconds;
        std::vector<double> rel[methodCount], bias[methodCount], dir[methodCount];
        int hits = 0;
        for (const CaseResult* r : rs) {
            lat.push_back(r->latRmse);
            nnLat.push_back(r->nnRmse);
            snr.push_back(r->snr);
            snrNn.push_back(r->snrNearest);
            gain.push_back(r->snr - r->snrNearest);
            falses.push_back(r->falseSites);
            seconds.push_back(r->seconds);
            for (int m = 0; m < methodCount; ++m) {
                if (std::isfinite(r->medianRel[m])) {
                    rel[m].push_back(r->medianRel[m]);
                    bias[m].push_back(r->bias[m]);
                    dir[m].push_back(r->direction[m]);
                }
            }
            hits += r->topKindRight && r->topDistance <= 5.0 ? 1 : 0;
            top.push_back(r->topDistance);
        }
        std::cout << "| " << name << " | " << rs.size() << " | " << formatted(mean(lat), 2) << " | "
                  << formatted(mean(nnLat), 2) << " | " << formatted(mean(snr), 1) << " | "
                  << formatted(mean(snrNn), 1) << " | " << formatted(mean(gain), 1) << " |";
        for (int m = 0; m < methodCount; ++m) {
            std::cout << " " << formatted(median(rel[m]), 3) << " / "
                      << formatted(100.0 * median(bias[m]), 1) << "% / "
                      << formatted(median(dir[m]), 1) << " |";
        }
        if (engine) {
            std::cout << " " << formatted(median(top), 1) << " | "
                      << formatted(100.0 * hits / static_cast<double>(rs.size()), 0) << "% | "
                      << formatted(mean(falses), 2) << " | "
                      << formatted(*std::max_element(falses.begin(), falses.end()), 0) << " |";
        }
        std::cout << "\n";
    };
    std::cout << "| scenario | cases | LAT RMSE (ms) | NN RMSE (ms) | SNR (dB) | NN SNR (dB) | "
                 "gain (dB) |";
    for (const char* m : methodNames) {
        std::cout << " CV " << m << ": err / bias / dir (deg) |";
    }
    if (engine) {
        std::cout << " top distance (mm) | top within 5 mm | false sites / map | max |";
    }
    std::cout << "\n|---|---:|---:|---:|---:|---:|---:|";
    for (int m = 0; m < methodCount; ++m) {
        std::cout << "---:|";
    }
    if (engine) {
        std::cout << "---:|---:|---:|---:|";
    }
    std::cout << "\n";
    for (const auto& [name, rs] : groups) {
        row(name, rs);
    }
    row("all", everything);
}

} // namespace

int main(int argc, char** argv) {
    args::ArgumentParser parser("Validates the fields stage on synthetic maps with known truth",
                                "");
    args::HelpFlag help(parser, "help", "Display this help menu", {'h', "help"});
    args::ValueFlag<int> casesFlag(parser, "N", "Cases per scenario (default 10)", {"cases"});
    args::ValueFlag<int> seedFlag(parser, "S", "Random seed (default 1)", {"seed"});
    args::ValueFlag<std::string> workFlag(parser, "DIR", "Folder for the case folders", {"work"});
    args::ValueFlag<double> smoothFlag(parser, "W", "Smoothness weight", {"smooth"});
    args::Flag noEngine(parser, "no-engine", "Skip the engine runs (no ranking)", {"no-engine"});
    try {
        parser.ParseCLI(argc, argv);
    } catch (const args::Help&) {
        std::cout << parser;
        return 0;
    } catch (const args::Error& e) {
        std::cerr << e.what() << "\n" << parser;
        return 1;
    }
    const int perScenario = casesFlag ? args::get(casesFlag) : 10;
    const auto seed = static_cast<std::uint32_t>(seedFlag ? args::get(seedFlag) : 1);
    const fs::path work =
        workFlag ? fs::path(args::get(workFlag)) : fs::temp_directory_path() / "kavro-validate";
    FieldSettings settings;
    if (smoothFlag) {
        settings.smoothness = args::get(smoothFlag);
    }
    const bool engine = !noEngine;
    std::vector<CaseResult> results;
    const Pattern patterns[] = {Pattern::sphereFocal, Pattern::atriumSlow,    Pattern::atriumBlock,
                                Pattern::atriumTwo,   Pattern::sphereOrifice, Pattern::sphereLine};
    int caseNumber = 0;
    for (const Pattern pattern : patterns) {
        for (int k = 0; k < perScenario; ++k) {
            Random rnd(seed * 7919u + static_cast<std::uint32_t>(caseNumber++));
            const auto start = std::chrono::steady_clock::now();
            const Case c = makeCase(pattern, rnd);
            const Sampled s = sampleMap(c, rnd);
            CaseResult r;
            r.pattern = pattern;
            r.points = static_cast<int>(s.points.size());
            measureFields(c, s, settings, rnd, r);
            if (engine) {
                measureRanking(c, s, settings, work / ("case" + std::to_string(caseNumber)), r);
            }
            r.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::cerr << patternName(pattern) << " " << k << ": " << r.points << " points, SNR "
                      << formatted(r.snr, 1) << " (NN " << formatted(r.snrNearest, 1) << "), top "
                      << formatted(r.topDistance, 1) << " mm, false " << r.falseSites << "\n";
            results.push_back(r);
        }
    }
    std::cout << "Fields validation: " << results.size() << " cases (" << perScenario
              << " per scenario, seed " << seed << "), smoothness " << settings.smoothness
              << ", CV errors as median relative error / median signed error / median "
                 "direction error\n\n";
    printTable(results, engine);
    return 0;
}
