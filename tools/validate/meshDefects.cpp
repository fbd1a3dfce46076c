#include "meshDefects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

namespace validate {

namespace {

constexpr double pi = std::numbers::pi;
constexpr int fromDefect = -2; // a vertex of a defect, resolved to the nearest clean vertex

double wrapAngle(double a) {
    while (a > pi) {
        a -= 2.0 * pi;
    }
    while (a <= -pi) {
        a += 2.0 * pi;
    }
    return a;
}

std::vector<char> rimVertices(const Mesh& m) {
    const std::map<std::pair<int, int>, int> count = edgeTriangleCounts(m);
    std::vector<char> rim(m.points.size(), 0);
    for (const auto& [edge, n] : count) {
        if (n == 1) {
            rim[static_cast<std::size_t>(edge.first)] = 1;
            rim[static_cast<std::size_t>(edge.second)] = 1;
        }
    }
    return rim;
}

Point3 triangleNormal(const Mesh& m, const MeshTriangle& t) {
    const Point3& a = m.points[static_cast<std::size_t>(t[0])];
    return unit(cross(sub(m.points[static_cast<std::size_t>(t[1])], a),
                      sub(m.points[static_cast<std::size_t>(t[2])], a)));
}

// The band of triangles between two closed loops around `axis` that run the same way around
// it (`sense` +1 anticlockwise, -1 clockwise, looking against the axis). `rim` is a boundary of
// the triangles so far, in the direction its edges have there; the band holds its edges
// reversed and those of `ring` forward, so the surface stays consistently oriented. Each step
// advances on the loop whose next vertex comes first around the axis.
void zip(const std::vector<Point3>& points, const std::vector<int>& rim,
         const std::vector<int>& ring, const Point3& axis, double sense,
         std::vector<MeshTriangle>& out) {
    const auto frame = tangentFrame(axis);
    const auto centreOf = [&](const std::vector<int>& loop) {
        Point3 sum{0, 0, 0};
        for (const int v : loop) {
            sum = add(sum, points[static_cast<std::size_t>(v)]);
        }
        return scaled(sum, 1.0 / static_cast<double>(loop.size()));
    };
    const Point3 rimCentre = centreOf(rim);
    const Point3 ringCentre = centreOf(ring);
    const auto angle = [&](int v, const Point3& centre) {
        const Point3 d = sub(points[static_cast<std::size_t>(v)], centre);
        return std::atan2(dot(d, frame[1]), dot(d, frame[0]));
    };
    const double start = angle(ring[0], ringCentre);
    const std::size_t k = rim.size();
    const std::size_t m = ring.size();
    std::size_t first = 0;
    for (std::size_t i = 1; i < k; ++i) {
        if (std::fabs(wrapAngle(angle(rim[i], rimCentre) - start)) <
            std::fabs(wrapAngle(angle(rim[first], rimCentre) - start))) {
            first = i;
        }
    }
    // How far around each vertex lies from the ring's first vertex.
    const auto progress = [&](const std::vector<int>& loop, const Point3& centre,
                              std::size_t from) {
        std::vector<double> p(loop.size() + 1);
        double previous = angle(loop[from], centre);
        p[0] = wrapAngle(sense * (previous - start));
        for (std::size_t i = 1; i <= loop.size(); ++i) {
            const double a = angle(loop[(from + i) % loop.size()], centre);
            p[i] = p[i - 1] + wrapAngle(sense * (a - previous));
            previous = a;
        }
        return p;
    };
    const std::vector<double> pr = progress(rim, rimCentre, first);
    const std::vector<double> pg = progress(ring, ringCentre, 0);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < k || j < m) {
        const int r0 = rim[(first + i) % k];
        const int r1 = rim[(first + i + 1) % k];
        const int g0 = ring[j % m];
        const int g1 = ring[(j + 1) % m];
        if (j == m || (i < k && pr[i + 1] <= pg[j + 1])) {
            out.push_back({r1, r0, g0});
            ++i;
        } else {
            out.push_back({r0, g0, g1});
            ++j;
        }
    }
}

struct Sites {
    const Mesh& mesh;
    std::vector<char> rim;
    std::vector<int> rimList;
    std::vector<Point3> taken;
    double clearance;

    bool free(const Point3& p) const {
        for (const int r : rimList) {
            if (norm(sub(p, mesh.points[static_cast<std::size_t>(r)])) < 8.0) {
                return false;
            }
        }
        return !nearAny(p, taken, clearance);
    }
};

} // namespace

DefectiveMesh addClinicalDefects(const Mesh& clean, const Point3& axisCentre,
                                 const Point3& axisDirection, const std::vector<Point3>& avoid,
                                 double clearance, Random& rnd) {
    DefectiveMesh out;
    Point3 chamberCentre{0, 0, 0};
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    Point3 boxLow{low, low, low};
    Point3 boxHigh{high, high, high};
    for (const Point3& p : clean.points) {
        chamberCentre = add(chamberCentre, p);
        const double t = dot(sub(p, axisCentre), axisDirection);
        low = std::min(low, t);
        high = std::max(high, t);
        for (std::size_t k = 0; k < 3; ++k) {
            boxLow[k] = std::min(boxLow[k], p[k]);
            boxHigh[k] = std::max(boxHigh[k], p[k]);
        }
    }
    chamberCentre = scaled(chamberCentre, 1.0 / static_cast<double>(clean.points.size()));
    const auto randomVertex = [&](const Mesh& m) {
        return std::min(static_cast<int>(rnd.uniform() * static_cast<double>(m.points.size())),
                        static_cast<int>(m.points.size()) - 1);
    };

    // The handles: two holes across the cavity each, then the tubes between them.
    Sites sites{clean, rimVertices(clean), {}, avoid, clearance};
    for (std::size_t v = 0; v < clean.points.size(); ++v) {
        if (sites.rim[v]) {
            sites.rimList.push_back(static_cast<int>(v));
        }
    }
    struct Handle {
        Point3 a;
        Point3 b;
        double radius;
    };
    std::vector<Handle> handles;
    for (int attempt = 0; attempt < 2000 && handles.size() < 2; ++attempt) {
        const Point3 a = clean.points[static_cast<std::size_t>(randomVertex(clean))];
        const double t = dot(sub(a, axisCentre), axisDirection);
        if (t < low + 15.0 || t > high - 15.0 || !sites.free(a)) {
            continue;
        }
        const Point3 onAxis = add(axisCentre, scaled(axisDirection, t));
        const Point3 mirror =
            add(sub(scaled(onAxis, 2.0), a), scaled(axisDirection, rnd.between(-8.0, 8.0)));
        const Point3 b = clean.points[static_cast<std::size_t>(nearestOf(mirror, clean.points))];
        if (norm(sub(a, b)) < 20.0 || !sites.free(b)) {
            continue;
        }
        handles.push_back({a, b, rnd.between(1.5, 3.0)});
        sites.taken.push_back(a);
        sites.taken.push_back(b);
    }
    std::vector<Disc> holes;
    for (const Handle& h : handles) {
        holes.push_back({h.a, h.radius});
        holes.push_back({h.b, h.radius});
    }
    std::vector<int> kept;
    Mesh m = cutHoles(clean, holes, kept);
    out.origin = kept;
    const std::size_t wallTriangles = m.triangles.size();
    const std::vector<Hole> rims = findHoles(m);
    int tubes = 0;
    for (const Handle& h : handles) {
        const Hole& ra = rims[static_cast<std::size_t>(nearestHole(rims, h.a))];
        const Hole& rb = rims[static_cast<std::size_t>(nearestHole(rims, h.b))];
        if (norm(sub(ra.axis.centre, h.a)) > h.radius + 2.0 ||
            norm(sub(rb.axis.centre, h.b)) > h.radius + 2.0 || &ra == &rb) {
            continue;
        }
        const Point3 d = unit(sub(h.b, h.a));
        const double sense = dot(ra.axis.direction, d) >= 0.0 ? 1.0 : -1.0;
        std::vector<int> farRim(rb.rim.rbegin(), rb.rim.rend());
        if (dot(rb.axis.direction, d) * sense > 0.0) {
            // The far rim runs the wrong way for a consistent orientation: no tube here.
            continue;
        }
        const double length = norm(sub(h.b, h.a));
        const double inset = 1.5 + 0.5 * h.radius;
        const int rings =
            std::max(2, static_cast<int>(std::lround((length - 2.0 * inset) / 1.5)) + 1);
        const int around = std::max(6, static_cast<int>(std::lround(2.0 * pi * h.radius / 1.5)));
        const auto frame = tangentFrame(d);
        std::vector<int> previous = ra.rim;
        for (int r = 0; r < rings; ++r) {
            const double s = inset + (length - 2.0 * inset) * r / (rings - 1);
            const Point3 centre = add(h.a, scaled(d, s));
            std::vector<int> ring;
            for (int j = 0; j < around; ++j) {
                const double a = sense * 2.0 * pi * j / around;
                ring.push_back(static_cast<int>(m.points.size()));
                m.points.push_back(add(centre, scaled(add(scaled(frame[0], std::cos(a)),
                                                          scaled(frame[1], std::sin(a))),
                                                      h.radius)));
                out.origin.push_back(fromDefect);
            }
            zip(m.points, previous, ring, d, sense, m.triangles);
            previous = std::move(ring);
        }
        zip(m.points, previous, farRim, d, sense, m.triangles);
        ++tubes;
    }

    // The cone tip and the flap, on the wall away from the rims and everything else.
    Sites wall{m, rimVertices(m), {}, sites.taken, clearance};
    for (std::size_t v = 0; v < m.points.size(); ++v) {
        if (wall.rim[v]) {
            wall.rimList.push_back(static_cast<int>(v));
        }
    }
    std::map<std::pair<int, int>, std::size_t> edgeOf;
    for (std::size_t t = 0; t < m.triangles.size(); ++t) {
        for (std::size_t k = 0; k < 3; ++k) {
            edgeOf[{m.triangles[t][k], m.triangles[t][(k + 1) % 3]}] = t;
        }
    }
    std::vector<char> used(m.triangles.size(), 0);
    for (std::size_t t = wallTriangles; t < used.size(); ++t) {
        used[t] = 1;
    }
    double coneHeight = 0.0;
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const auto t1 = static_cast<std::size_t>(
            std::min(static_cast<std::size_t>(rnd.uniform() * static_cast<double>(wallTriangles)),
                     wallTriangles - 1));
        const MeshTriangle tri = m.triangles[t1];
        const Point3 foot = scaled(add(m.points[static_cast<std::size_t>(tri[0])],
                                       add(m.points[static_cast<std::size_t>(tri[1])],
                                           m.points[static_cast<std::size_t>(tri[2])])),
                                   1.0 / 3.0);
        if (!wall.free(foot)) {
            continue;
        }
        // t1 = (p, q, r) and its neighbour across q-r, t2 = (r, q, s): the quad p, q, s, r.
        const int p = tri[0];
        const int q = tri[1];
        const int r = tri[2];
        const auto across = edgeOf.find({r, q});
        if (across == edgeOf.end() || used[across->second]) {
            continue;
        }
        const std::size_t t2 = across->second;
        int s = -1;
        for (const int x : m.triangles[t2]) {
            if (x != q && x != r) {
                s = x;
            }
        }
        const Point3 quadCentre = scaled(
            add(add(m.points[static_cast<std::size_t>(p)], m.points[static_cast<std::size_t>(q)]),
                add(m.points[static_cast<std::size_t>(r)], m.points[static_cast<std::size_t>(s)])),
            0.25);
        Point3 n = unit(add(triangleNormal(m, tri), triangleNormal(m, m.triangles[t2])));
        if (dot(n, sub(quadCentre, chamberCentre)) < 0.0) {
            n = scaled(n, -1.0);
        }
        coneHeight = rnd.between(3.0, 6.0);
        const int apex = static_cast<int>(m.points.size());
        m.points.push_back(add(quadCentre, scaled(n, coneHeight)));
        out.origin.push_back(fromDefect);
        m.triangles[t1] = {p, q, apex};
        m.triangles[t2] = {q, s, apex};
        m.triangles.push_back({s, r, apex});
        m.triangles.push_back({r, p, apex});
        used[t1] = 1;
        used[t2] = 1;
        used.resize(m.triangles.size(), 1);
        out.coneFoot = quadCentre;
        wall.taken.push_back(quadCentre);
        break;
    }
    int flapTriangles = 0;
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const auto t = static_cast<std::size_t>(
            std::min(static_cast<std::size_t>(rnd.uniform() * static_cast<double>(wallTriangles)),
                     wallTriangles - 1));
        if (used[t]) {
            continue;
        }
        const int v = m.triangles[t][0];
        const Point3 at = m.points[static_cast<std::size_t>(v)];
        if (!wall.free(at)) {
            continue;
        }
        Point3 n = triangleNormal(m, m.triangles[t]);
        if (dot(n, sub(at, chamberCentre)) < 0.0) {
            n = scaled(n, -1.0);
        }
        const auto frame = tangentFrame(n);
        flapTriangles = rnd.integer(2, 3);
        const int firstNew = static_cast<int>(m.points.size());
        for (int j = 0; j <= flapTriangles; ++j) {
            const double a = 0.6 * (j - 0.5 * flapTriangles);
            m.points.push_back(add(
                add(at, scaled(n, 1.5)),
                scaled(add(scaled(frame[0], std::cos(a)), scaled(frame[1], std::sin(a))), 1.5)));
            out.origin.push_back(fromDefect);
        }
        for (int j = 0; j < flapTriangles; ++j) {
            m.triangles.push_back({v, firstNew + j, firstNew + j + 1});
        }
        used.resize(m.triangles.size(), 1);
        wall.taken.push_back(at);
        break;
    }

    // Slivers: edges of the wall split 0.1 to 0.2 mm from one end, each splitting its two
    // triangles, as many edges as 0.5 % of the wall's triangles.
    const auto wanted = static_cast<int>(std::lround(0.005 * static_cast<double>(wallTriangles)));
    int split = 0;
    for (int attempt = 0; attempt < 100 * std::max(wanted, 1) && split < wanted; ++attempt) {
        const auto t = static_cast<std::size_t>(
            std::min(static_cast<std::size_t>(rnd.uniform() * static_cast<double>(wallTriangles)),
                     wallTriangles - 1));
        const auto k = static_cast<std::size_t>(rnd.integer(0, 2));
        if (used[t]) {
            continue;
        }
        const int a = m.triangles[t][k];
        const int b = m.triangles[t][(k + 1) % 3];
        const int c = m.triangles[t][(k + 2) % 3];
        const auto other = edgeOf.find({b, a});
        if (other == edgeOf.end() || used[other->second]) {
            continue;
        }
        const std::size_t u = other->second;
        int d = -1;
        for (const int x : m.triangles[u]) {
            if (x != a && x != b) {
                d = x;
            }
        }
        const Point3& pa = m.points[static_cast<std::size_t>(a)];
        const Point3 along = sub(m.points[static_cast<std::size_t>(b)], pa);
        if (norm(along) < 0.5) {
            continue;
        }
        const int w = static_cast<int>(m.points.size());
        m.points.push_back(add(pa, scaled(unit(along), rnd.between(0.1, 0.2))));
        out.origin.push_back(out.origin[static_cast<std::size_t>(a)]);
        m.triangles[t] = {a, w, c};
        m.triangles.push_back({w, b, c});
        m.triangles[u] = {b, w, d};
        m.triangles.push_back({w, a, d});
        used[t] = 1;
        used[u] = 1;
        used.resize(m.triangles.size(), 1);
        ++split;
    }

    // Vertices in no triangle, anywhere in the bounding box.
    const int loose = rnd.integer(5, 20);
    for (int j = 0; j < loose; ++j) {
        Point3 p;
        for (std::size_t k = 0; k < 3; ++k) {
            p[k] = rnd.between(boxLow[k], boxHigh[k]);
        }
        m.points.push_back(p);
        out.origin.push_back(-1);
    }
    for (std::size_t v = 0; v < m.points.size(); ++v) {
        out.made.push_back(v >= kept.size() && out.origin[v] != -1 ? 1 : 0);
        if (out.origin[v] == fromDefect) {
            out.origin[v] = nearestOf(m.points[v], clean.points);
        }
    }
    out.note = "handles " + std::to_string(tubes) + ", cone " +
               std::to_string(coneHeight).substr(0, 4) + " mm, flap " +
               std::to_string(flapTriangles) + " triangles, " + std::to_string(2 * split) +
               " triangles split, " + std::to_string(loose) + " loose vertices";
    out.mesh = std::move(m);
    return out;
}

} // namespace validate
