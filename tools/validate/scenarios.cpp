#include "scenarios.h"

#include "lineOfBlock.h"
#include "maps/cycleTime.h"
#include "meshDefects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <set>

namespace validate {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double none = std::numeric_limits<double>::quiet_NaN();

std::string number(double x, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, x);
    return text;
}

int randomVertex(const Mesh& m, Random& rnd) {
    return std::min(static_cast<int>(rnd.uniform() * static_cast<double>(m.points.size())),
                    static_cast<int>(m.points.size()) - 1);
}

double spanOf(const MapPoints& map) {
    const auto [low, high] = std::minmax_element(map.trueTime.begin(), map.trueTime.end());
    return *high - *low;
}

std::vector<Point3> rimPoints(const Mesh& m, const std::vector<Hole>& holes) {
    std::vector<Point3> rim;
    for (const Hole& h : holes) {
        for (const int v : h.rim) {
            rim.push_back(m.points[static_cast<std::size_t>(v)]);
        }
    }
    return rim;
}

void setMap(EngineCase& e, const MapPoints& map) {
    e.points = map.points;
    e.times = map.time;
}

// Uniform speed from one focus: fast marching with the focus's near field exact.
std::vector<double> focalTimes(const Mesh& m, const std::vector<double>& speed, int focus) {
    const SurfaceMesh surface = surfaceOf(m);
    std::vector<std::pair<int, double>> seeds;
    addFocusSeeds(surface, speed, focus, 0.0, seeds);
    return fastMarching(surface, speed, seeds);
}

// The truth of a focal case on the engine's mesh, each vertex from its clean vertex.
void setFocalTruth(EngineCase& e, const std::vector<double>& time, const std::vector<double>& speed,
                   const std::vector<int>& origin, double offset) {
    e.periodic = false;
    for (const int o : origin) {
        const auto k = static_cast<std::size_t>(o);
        e.vertexTruth.push_back(o >= 0 ? time[k] + offset : none);
        e.vertexSpeed.push_back(o >= 0 ? speed[k] : none);
    }
    e.vertexTruthAlt.assign(origin.size(), none);
    e.excluded5 = e.foci;
}

std::vector<int> identity(std::size_t n) {
    std::vector<int> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<int>(i);
    }
    return v;
}

// The cycle length of a focal map: k times the span of its true times, whole ms.
double focalCycle(const MapPoints& map, double k) {
    return std::round(k * spanOf(map));
}

// ---- Reentry around H1 with a line of block to H2 ----------------------------------------------

struct Reentry {
    LineOfBlock block;
    double speed = 0.0;
    double cycleLength = 0.0;
    std::vector<double> time; // per vertex of the cut mesh, not wrapped
};

// The speed is chosen for a cycle length drawn from 180 to 350 ms, within 0.25 to 1.2 mm/ms; a
// circuit too short (or too long) for both keeps the speed's bound and its own cycle length.
bool makeReentry(const Mesh& clean, const std::vector<Hole>& holes, int h1, int h2, Random& rnd,
                 Reentry& r) {
    r.block = lineOfBlock(clean, holes, h1, h2);
    if (r.block.line.empty() || !(r.block.aroundH1 > 0.0) || !std::isfinite(r.block.aroundH1)) {
        return false;
    }
    const double target = rnd.between(180.0, 350.0);
    const double speed = std::clamp(r.block.aroundH1 / target, 0.25, 1.2);
    r.cycleLength = std::round(r.block.aroundH1 / speed);
    r.speed = r.block.aroundH1 / r.cycleLength;
    for (const double d : r.block.distance) {
        r.time.push_back(d / r.speed);
    }
    return true;
}

void setReentryTruth(EngineCase& e, const Reentry& r, const std::vector<int>& origin) {
    e.periodic = true;
    e.cycleLength = r.cycleLength;
    const CycleTime cycle{true, r.cycleLength, 0.0};
    std::vector<int> arriving(r.block.cut.points.size(), -1);
    for (std::size_t i = 0; i < r.block.line.size(); ++i) {
        arriving[static_cast<std::size_t>(r.block.line[i])] = r.block.arriving[i];
    }
    for (const int o : origin) {
        const auto k = static_cast<std::size_t>(o);
        e.vertexTruth.push_back(o >= 0 ? cycle.wrap(r.time[k]) : none);
        e.vertexTruthAlt.push_back(o >= 0 && arriving[k] >= 0
                                       ? cycle.wrap(r.time[static_cast<std::size_t>(arriving[k])])
                                       : none);
        e.vertexSpeed.push_back(o >= 0 ? r.speed : none);
    }
    for (const int v : r.block.line) {
        e.line.push_back(r.block.cut.points[static_cast<std::size_t>(v)]);
    }
    e.excluded3 = e.line;
}

// Whether the true activation also travels once per cycle round the second obstacle: its short
// way round takes more than half a cycle (so the phase turns round it) and no more than 5 % over
// one (beyond, the main wave reaches the line's end first and the fronts collide on its rim).
bool travelsRoundOnce(const Reentry& r) {
    const double ratio = r.block.aroundH2 / r.block.aroundH1;
    return ratio > 0.5 && ratio <= 1.05;
}

std::string bystanderNames(const EngineCase& e) {
    std::string names;
    for (const Axis& a : e.bystanders) {
        names += (names.empty() ? "" : " ") + a.name;
    }
    return names;
}

std::string reentryNote(const Reentry& r, const std::string& h1, const std::string& h2) {
    double length = 0.0;
    for (std::size_t i = 0; i + 1 < r.block.line.size(); ++i) {
        length += norm(sub(r.block.cut.points[static_cast<std::size_t>(r.block.line[i + 1])],
                           r.block.cut.points[static_cast<std::size_t>(r.block.line[i])]));
    }
    return "H1 " + h1 + ", H2 " + h2 + ", line " + number(length, 1) + " mm, speed " +
           number(r.speed, 3) + " mm/ms, around H2 / CL " +
           number(r.block.aroundH2 / r.block.aroundH1, 2);
}

// ---- Ventricle
// -----------------------------------------------------------------------------------

constexpr double ventricleRadius = 25.0;
constexpr double ventricleHalfLength = 45.0;
constexpr double baseHeight = 35.0;

// A prolate bullet 80 mm long and 50 mm wide: the icosphere on an ellipsoid, open at the base
// (the valves) 35 mm above the centre.
Mesh ventricleMesh() {
    std::vector<Point3> directions;
    const Mesh m = shapedMesh(
        5, {{{0, 0, 1}, std::acos(baseHeight / ventricleHalfLength)}},
        [](const Point3& u) {
            return Point3{ventricleRadius * u[0], ventricleRadius * u[1],
                          ventricleHalfLength * u[2]};
        },
        directions);
    std::vector<int> origin;
    return cutHoles(m, {}, origin);
}

// A vertex of the wall between the heights `low` and `high` (mm along the long axis).
int wallVertex(const Mesh& m, double low, double high, Random& rnd) {
    for (;;) {
        const int v = randomVertex(m, rnd);
        const double z = m.points[static_cast<std::size_t>(v)][2];
        if (z >= low && z <= high) {
            return v;
        }
    }
}

EngineCase ventricleFocal(Random& rnd) {
    EngineCase e;
    e.anatomy = "ventricle";
    const Mesh clean = ventricleMesh();
    const std::vector<Hole> holes = findHoles(clean);
    const std::vector<Point3> rim = rimPoints(clean, holes);
    int focus = randomVertex(clean, rnd);
    while (nearAny(clean.points[static_cast<std::size_t>(focus)], rim, 10.0)) {
        focus = randomVertex(clean, rnd);
    }
    const double cv = rnd.between(0.4, 0.8);
    const std::vector<double> speed(clean.points.size(), cv);
    const std::vector<double> time = focalTimes(clean, speed, focus);
    e.foci.push_back(clean.points[static_cast<std::size_t>(focus)]);
    const DefectiveMesh defects =
        addClinicalDefects(clean, {0, 0, 0}, {0, 0, 1}, e.foci, 15.0, rnd);
    MapRecipe recipe;
    recipe.timeOffset = 20.0;
    recipe.gaps.push_back({defects.coneFoot, 8.0});
    const MapPoints map = sampleSurface(clean, time, recipe, rnd);
    const double k = rnd.logBetween(1.05, 5.0);
    e.cycleLength = focalCycle(map, k);
    e.mesh = defects.mesh;
    setMap(e, map);
    setFocalTruth(e, time, speed, defects.origin, 20.0);
    e.defectVertex = defects.made;
    for (const Hole& h : holes) {
        e.bystanders.push_back({"base", h.axis.centre, h.axis.direction});
    }
    e.note = "speed " + number(cv, 2) + " mm/ms, CL/span " + number(k, 2) + ", " + defects.note;
    return e;
}

EngineCase ventricleReentry(Random& rnd) {
    EngineCase e;
    e.anatomy = "ventricle";
    const Mesh shell = ventricleMesh();
    const Point3 c1 = shell.points[static_cast<std::size_t>(wallVertex(shell, -15.0, 15.0, rnd))];
    const double r1 = rnd.between(5.0, 8.0);
    const bool toBase = rnd.uniform() < 0.5;
    std::vector<Disc> scars{{c1, r1}};
    if (!toBase) {
        const double r2 = rnd.between(5.0, 8.0);
        for (;;) {
            const Point3 c2 =
                shell.points[static_cast<std::size_t>(wallVertex(shell, -30.0, 20.0, rnd))];
            const double d = norm(sub(c2, c1));
            if (d >= r1 + r2 + 10.0 && d <= 45.0) {
                scars.push_back({c2, r2});
                break;
            }
        }
    }
    std::vector<int> unused;
    const Mesh clean = cutHoles(shell, scars, unused);
    const std::vector<Hole> holes = findHoles(clean);
    const int h1 = nearestHole(holes, c1);
    const int h2 =
        toBase ? nearestHole(holes, {0, 0, baseHeight}) : nearestHole(holes, scars[1].centre);
    const auto nameOf = [&](int h) {
        if (h == h1) {
            return std::string("scar 1");
        }
        return norm(sub(holes[static_cast<std::size_t>(h)].axis.centre, {0, 0, baseHeight})) < 5.0
                   ? std::string("base")
                   : std::string("scar 2");
    };
    Reentry reentry;
    makeReentry(clean, holes, h1, h2, rnd, reentry);
    std::vector<Point3> avoid{c1};
    if (!toBase) {
        avoid.push_back(scars[1].centre);
    }
    for (const int v : reentry.block.line) {
        avoid.push_back(clean.points[static_cast<std::size_t>(v)]);
    }
    const DefectiveMesh defects = addClinicalDefects(clean, {0, 0, 0}, {0, 0, 1}, avoid, 10.0, rnd);
    MapRecipe recipe;
    recipe.cycleLength = reentry.cycleLength;
    recipe.gaps.push_back({defects.coneFoot, 8.0});
    const MapPoints map = sampleSurface(reentry.block.cut, reentry.time, recipe, rnd);
    const std::vector<int> order = shuffledOrder(defects.mesh.points.size(), rnd);
    e.mesh = renumbered(defects.mesh, order);
    std::vector<int> origin;
    for (const int v : order) {
        origin.push_back(defects.origin[static_cast<std::size_t>(v)]);
        e.defectVertex.push_back(defects.made[static_cast<std::size_t>(v)]);
    }
    setMap(e, map);
    setReentryTruth(e, reentry, origin);
    e.hasCircuit = true;
    e.circuit = holes[static_cast<std::size_t>(h1)].axis;
    e.circuit.name = nameOf(h1);
    for (int h = 0; h < static_cast<int>(holes.size()); ++h) {
        if (h != h1) {
            Axis a = holes[static_cast<std::size_t>(h)].axis;
            a.name = nameOf(h);
            (h == h2 && travelsRoundOnce(reentry) ? e.alsoCircuits : e.bystanders).push_back(a);
        }
    }
    e.note = reentryNote(reentry, nameOf(h1) + " r " + number(r1, 1), nameOf(h2)) +
             ", bystanders " + bystanderNames(e) + ", " + defects.note;
    return e;
}

// ---- Atrium and sphere
// -----------------------------------------------------------------------------

std::vector<std::string> atriumHoleNames(const std::vector<Hole>& holes) {
    const std::vector<Orifice> orifices = atriumOrifices();
    const char* names[] = {"vein 1", "vein 2", "vein 3", "vein 4", "mitral"};
    std::vector<std::string> out(holes.size(), "hole");
    for (std::size_t o = 0; o < orifices.size(); ++o) {
        const int h = nearestHole(holes, atriumShape(orifices[o].axis));
        out[static_cast<std::size_t>(h)] = names[o];
    }
    return out;
}

EngineCase atriumReentry(Random& rnd) {
    EngineCase e;
    e.anatomy = "atrium";
    std::vector<Point3> directions;
    const Mesh clean = shapedMesh(5, atriumOrifices(), atriumShape, directions);
    const std::vector<Hole> holes = findHoles(clean);
    const std::vector<std::string> names = atriumHoleNames(holes);
    const int count = static_cast<int>(holes.size());
    const int h1 = rnd.integer(0, count - 1);
    int h2 = rnd.integer(0, count - 2);
    h2 += h2 >= h1 ? 1 : 0;
    Reentry reentry;
    makeReentry(clean, holes, h1, h2, rnd, reentry);
    MapRecipe recipe;
    recipe.cycleLength = reentry.cycleLength;
    const MapPoints map = sampleSurface(reentry.block.cut, reentry.time, recipe, rnd);
    const std::vector<int> order = shuffledOrder(clean.points.size(), rnd);
    e.mesh = renumbered(clean, order);
    setMap(e, map);
    setReentryTruth(e, reentry, order);
    e.hasCircuit = true;
    e.circuit = holes[static_cast<std::size_t>(h1)].axis;
    e.circuit.name = names[static_cast<std::size_t>(h1)];
    for (int h = 0; h < count; ++h) {
        if (h != h1) {
            Axis a = holes[static_cast<std::size_t>(h)].axis;
            a.name = names[static_cast<std::size_t>(h)];
            (h == h2 && travelsRoundOnce(reentry) ? e.alsoCircuits : e.bystanders).push_back(a);
        }
    }
    e.note = reentryNote(reentry, names[static_cast<std::size_t>(h1)],
                         names[static_cast<std::size_t>(h2)]) +
             ", bystanders " + bystanderNames(e);
    return e;
}

// A focal case of the sphere (sphere-focal) or the atrium (atrium-slow) with its truth; the map
// is the caller's.
struct Focal {
    Case c;
    std::vector<Hole> holes;
};

Focal focalCase(bool atrium, Random& rnd) {
    Focal f{makeCase(atrium ? Pattern::atriumSlow : Pattern::sphereFocal, rnd), {}};
    f.holes = findHoles(f.c.mesh);
    return f;
}

void setFocalCase(EngineCase& e, const Focal& f, const MapPoints& map) {
    e.anatomy = f.c.pattern == Pattern::atriumSlow ? "atrium" : "sphere";
    e.mesh = f.c.mesh;
    setMap(e, map);
    e.foci = f.c.foci;
    setFocalTruth(e, f.c.vertexTime, f.c.speed, identity(f.c.mesh.points.size()), 20.0);
    e.excluded3 = f.c.excluded3;
    for (std::size_t h = 0; h < f.holes.size(); ++h) {
        Axis a = f.holes[h].axis;
        a.name = "orifice " + std::to_string(h + 1);
        e.bystanders.push_back(a);
    }
}

EngineCase clinicalDefects(int k, Random& rnd) {
    EngineCase e;
    const Focal f = focalCase(k % 2 == 1, rnd);
    const Mesh& m = f.c.mesh;
    MapRecipe recipe;
    recipe.timeOffset = 20.0;
    recipe.clinical = true;
    // Discs without points, each with one point far too early at its centre.
    const int discs = rnd.integer(1, 3);
    for (int attempt = 0; attempt < 1000 && static_cast<int>(recipe.gaps.size()) < discs;
         ++attempt) {
        const int v = randomVertex(m, rnd);
        const Point3& p = m.points[static_cast<std::size_t>(v)];
        const bool clear = !nearAny(p, f.c.foci, 30.0) &&
                           std::none_of(recipe.gaps.begin(), recipe.gaps.end(), [&](const Disc& d) {
                               return norm(sub(p, d.centre)) < 40.0;
                           });
        if (clear) {
            recipe.gaps.push_back({p, rnd.between(17.0, 20.0)});
            recipe.earlyVertices.push_back(v);
        }
    }
    const MapPoints map = sampleSurface(m, f.c.vertexTime, recipe, rnd);
    const double factor = rnd.logBetween(1.05, 5.0);
    e.cycleLength = focalCycle(map, factor);
    setFocalCase(e, f, map);
    for (const Disc& g : recipe.gaps) {
        e.decoys.push_back(g.centre);
    }
    e.note = "CL/span " + number(factor, 2) + ", " + std::to_string(recipe.gaps.size()) +
             " isolated early points";
    return e;
}

EngineCase referenceSeam(int k, Random& rnd) {
    EngineCase e;
    const Focal f = focalCase(k % 2 == 1, rnd);
    const Mesh& m = f.c.mesh;
    const std::vector<double>& t = f.c.vertexTime;
    MapRecipe recipe;
    recipe.timeOffset = 20.0;
    MapPoints map = sampleSurface(m, t, recipe, rnd);
    const double span = spanOf(map);
    const double factor = rnd.logBetween(1.05, 5.0);
    e.cycleLength = focalCycle(map, factor);
    // The plane across the direction from the focus to the latest vertex, where the true times
    // reach a share of 50 to 70 % of the span.
    const Point3 focus = f.c.foci[0];
    const auto latest = static_cast<std::size_t>(std::max_element(t.begin(), t.end()) - t.begin());
    const Point3 d = unit(sub(m.points[latest], focus));
    const auto along = [&](const Point3& p) { return dot(sub(p, focus), d); };
    double share = 0.0;
    double offset = 0.0;
    double shift = 0.0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        share = attempt < 19 ? rnd.between(0.5, 0.7) : 0.7;
        std::vector<double> at;
        for (std::size_t v = 0; v < m.points.size(); ++v) {
            if (std::fabs(t[v] - share * span) < 0.03 * span) {
                at.push_back(along(m.points[v]));
            }
        }
        std::sort(at.begin(), at.end());
        offset = at.empty() ? 0.0 : at[at.size() / 2];
        double earliest = std::numeric_limits<double>::infinity();
        for (std::size_t v = 0; v < m.points.size(); ++v) {
            if (along(m.points[v]) > offset) {
                earliest = std::min(earliest, t[v]);
            }
        }
        // No point beyond the plane earlier than the focus plus 10 ms.
        const double most = std::min(0.8 * span, earliest - 10.0);
        if (most >= 0.55 * span || attempt == 19) {
            shift = most >= 0.55 * span ? rnd.between(0.55 * span, most) : std::max(most, 0.0);
            break;
        }
    }
    for (std::size_t i = 0; i < map.points.size(); ++i) {
        if (along(map.onSurface[i]) > offset) {
            map.time[i] -= shift;
        }
    }
    setFocalCase(e, f, map);
    // The annotated truth: the vertices beyond the plane shifted likewise.
    for (std::size_t v = 0; v < m.points.size(); ++v) {
        if (along(m.points[v]) > offset) {
            e.vertexTruth[v] -= shift;
        }
    }
    // The seam: where the plane cuts the mesh's edges.
    std::set<std::pair<int, int>> edges;
    for (const MeshTriangle& tri : m.triangles) {
        for (std::size_t j = 0; j < 3; ++j) {
            const int a = tri[j];
            const int b = tri[(j + 1) % 3];
            if (!edges.insert({std::min(a, b), std::max(a, b)}).second) {
                continue;
            }
            const Point3& pa = m.points[static_cast<std::size_t>(a)];
            const Point3& pb = m.points[static_cast<std::size_t>(b)];
            const double sa = along(pa) - offset;
            const double sb = along(pb) - offset;
            if ((sa > 0.0) != (sb > 0.0)) {
                e.seam.push_back(add(pa, scaled(sub(pb, pa), sa / (sa - sb))));
            }
        }
    }
    e.excluded3.insert(e.excluded3.end(), e.seam.begin(), e.seam.end());
    e.note = "seam at " + number(share, 2) + " of the span, shift " + number(shift / span, 2) +
             " of the span (" + number(shift, 1) + " ms), CL/span " + number(factor, 2);
    return e;
}

EngineCase focalCycleCase(int k, Random& rnd) {
    constexpr double factors[] = {1.05, 1.2, 1.5, 2.0, 3.0, 5.0};
    EngineCase e;
    // Both anatomies meet every factor: the anatomy alternates, and swaps every six cases.
    const Focal f = focalCase((k + k / 6) % 2 == 1, rnd);
    MapRecipe recipe;
    recipe.timeOffset = 20.0;
    const MapPoints map = sampleSurface(f.c.mesh, f.c.vertexTime, recipe, rnd);
    const double factor = factors[k % 6];
    e.cycleLength = focalCycle(map, factor);
    setFocalCase(e, f, map);
    e.note = "CL/span " + number(factor, 2);
    return e;
}

// ---- Random small maps
// ------------------------------------------------------------------------------

EngineCase randomSmall(int k, Random& rnd) {
    EngineCase e;
    e.anatomy = "random";
    e.withTriangles = k % 2 == 0;
    const int level = rnd.integer(3, 4);
    const double radius = rnd.between(15.0, 35.0);
    const Point3 scale{rnd.between(0.7, 1.3), rnd.between(0.7, 1.3), rnd.between(0.7, 1.3)};
    const bool reentry = rnd.uniform() < 0.5;
    std::vector<Orifice> orifices;
    const auto fits = [&](const Orifice& o) {
        return std::all_of(orifices.begin(), orifices.end(), [&](const Orifice& q) {
            return std::acos(std::clamp(dot(o.axis, q.axis), -1.0, 1.0)) > o.angle + q.angle + 0.4;
        });
    };
    int extra = rnd.integer(0, 3);
    if (reentry) {
        const Point3 a = rnd.direction();
        orifices.push_back({a, rnd.between(0.3, 0.6)});
        orifices.push_back({scaled(a, -1.0), rnd.between(0.3, 0.6)});
        extra = std::min(extra, 1);
    }
    for (int attempt = 0; attempt < 100 && extra > 0; ++attempt) {
        const Orifice o{rnd.direction(), rnd.between(0.3, 0.5)};
        if (fits(o)) {
            orifices.push_back(o);
            --extra;
        }
    }
    const auto shape = [&](const Point3& u) {
        return Point3{radius * scale[0] * u[0], radius * scale[1] * u[1], radius * scale[2] * u[2]};
    };
    std::vector<Point3> directions;
    std::vector<int> unused;
    const Mesh m = cutHoles(shapedMesh(level, orifices, shape, directions), {}, unused);
    const std::vector<Hole> holes = findHoles(m);
    e.mesh = m;
    MapRecipe recipe;
    recipe.minCount = 50.0;
    recipe.maxCount = 120.0;
    recipe.maxNoise = 10.0;
    if (!reentry) {
        const int focus = randomVertex(m, rnd);
        const double cv = rnd.between(0.5, 1.0);
        const std::vector<double> speed(m.points.size(), cv);
        const std::vector<double> time = focalTimes(m, speed, focus);
        e.foci.push_back(m.points[static_cast<std::size_t>(focus)]);
        recipe.timeOffset = 20.0;
        const MapPoints map = sampleSurface(m, time, recipe, rnd);
        const double factor = rnd.logBetween(1.05, 5.0);
        e.cycleLength = focalCycle(map, factor);
        setMap(e, map);
        setFocalTruth(e, time, speed, identity(m.points.size()), 20.0);
        for (const Hole& h : holes) {
            e.bystanders.push_back(h.axis);
            e.bystanders.back().name = "orifice";
        }
        e.note = "focal, speed " + number(cv, 2) + " mm/ms, CL/span " + number(factor, 2);
    } else {
        // The rotation around the axis of the two opposite orifices, on the unit sphere the
        // mesh was shaped from.
        const double cycleLength = std::round(rnd.between(200.0, 300.0));
        const Point3 axis = orifices[0].axis;
        const auto timeAt = [=](const Point3& p) {
            const Point3 u{p[0] / scale[0], p[1] / scale[1], p[2] / scale[2]};
            return azimuthTime({0, 0, 0}, axis, cycleLength, u);
        };
        recipe.cycleLength = cycleLength;
        recipe.timeAt = timeAt;
        const MapPoints map = sampleSurface(m, {}, recipe, rnd);
        e.cycleLength = cycleLength;
        e.periodic = true;
        setMap(e, map);
        const SurfaceMesh surface = surfaceOf(m);
        for (std::size_t v = 0; v < m.points.size(); ++v) {
            e.vertexTruth.push_back(timeAt(m.points[v]));
            e.vertexSpeed.push_back(rotationSpeed(timeAt, cycleLength, m.points[v],
                                                  surface.normal(static_cast<int>(v))));
        }
        e.vertexTruthAlt.assign(m.points.size(), none);
        const int first = nearestHole(holes, shape(orifices[0].axis));
        const int second = nearestHole(holes, shape(orifices[1].axis));
        e.hasCircuit = true;
        const Point3 c1 = holes[static_cast<std::size_t>(first)].axis.centre;
        const Point3 c2 = holes[static_cast<std::size_t>(second)].axis.centre;
        e.circuit = {"orifice axis", scaled(add(c1, c2), 0.5), unit(sub(c2, c1))};
        for (int h = 0; h < static_cast<int>(holes.size()); ++h) {
            if (h != first && h != second) {
                e.bystanders.push_back(holes[static_cast<std::size_t>(h)].axis);
                e.bystanders.back().name = "orifice";
            }
        }
        e.note = "reentry, CL " + number(cycleLength, 0) + " ms";
    }
    e.note += ", level " + std::to_string(level) + ", radius " + number(radius, 1) + " mm, " +
              std::to_string(holes.size()) + " holes" +
              (e.withTriangles ? "" : ", without triangles");
    return e;
}

} // namespace

const std::vector<ScenarioInfo>& allScenarios() {
    static const std::vector<ScenarioInfo> list{
        {Scenario::sphereFocal, "sphere-focal", true, 1},
        {Scenario::atriumSlow, "atrium-slow", true, 1},
        {Scenario::atriumBlock, "atrium-block", true, 1},
        {Scenario::atriumTwo, "atrium-two", true, 1},
        {Scenario::sphereOrifice, "sphere-orifice", true, 1},
        {Scenario::sphereLine, "sphere-line", true, 1},
        {Scenario::ventricleFocal, "ventricle-focal", false, 1},
        {Scenario::ventricleReentry, "ventricle-reentry", false, 1},
        {Scenario::atriumReentry, "atrium-reentry", false, 1},
        {Scenario::clinicalDefects, "clinical-defects", false, 1},
        {Scenario::referenceSeam, "reference-seam", false, 1},
        {Scenario::focalCycle, "focal-cycle", false, 1},
        {Scenario::randomSmall, "random-small", false, 5},
    };
    return list;
}

Pattern patternOf(Scenario s) {
    switch (s) {
    case Scenario::atriumSlow:
        return Pattern::atriumSlow;
    case Scenario::atriumBlock:
        return Pattern::atriumBlock;
    case Scenario::atriumTwo:
        return Pattern::atriumTwo;
    case Scenario::sphereOrifice:
        return Pattern::sphereOrifice;
    case Scenario::sphereLine:
        return Pattern::sphereLine;
    default:
        return Pattern::sphereFocal;
    }
}

EngineCase accuracyEngineCase(const Case& c, const Sampled& s, int number) {
    EngineCase e;
    e.scenario = patternName(c.pattern);
    e.number = number;
    const bool atrium = c.pattern == Pattern::atriumSlow || c.pattern == Pattern::atriumBlock ||
                        c.pattern == Pattern::atriumTwo;
    e.anatomy = atrium ? "atrium" : "sphere";
    e.mesh = c.mesh;
    e.points = s.points;
    e.times = s.time;
    e.cycleLength = c.cycleLength;
    e.foci = c.foci;
    e.circuit = {"axis", c.centre, c.axis};
    e.excluded3 = c.excluded3;
    if (isFocal(c.pattern)) {
        setFocalTruth(e, c.vertexTime, c.speed, identity(c.mesh.points.size()), 20.0);
        const std::vector<Hole> holes = findHoles(c.mesh);
        for (std::size_t h = 0; h < holes.size(); ++h) {
            Axis a = holes[h].axis;
            a.name = "orifice " + std::to_string(h + 1);
            e.bystanders.push_back(a);
        }
    } else {
        e.periodic = true;
        e.hasCircuit = true;
        const SurfaceMesh surface = surfaceOf(c.mesh);
        const auto time = [&](const Point3& p) { return rotationTime(c, p); };
        for (int v = 0; v < surface.vertexCount(); ++v) {
            e.vertexTruth.push_back(c.vertexTime[static_cast<std::size_t>(v)]);
            e.vertexSpeed.push_back(
                rotationSpeed(time, c.cycleLength, surface.point(v), surface.normal(v)));
        }
        e.vertexTruthAlt.assign(e.vertexTruth.size(), none);
        e.excluded5 = c.excluded5;
    }
    return e;
}

EngineCase makeRobustnessCase(Scenario s, int k, int number, Random& rnd) {
    EngineCase e;
    switch (s) {
    case Scenario::ventricleFocal:
        e = ventricleFocal(rnd);
        break;
    case Scenario::ventricleReentry:
        e = ventricleReentry(rnd);
        break;
    case Scenario::atriumReentry:
        e = atriumReentry(rnd);
        break;
    case Scenario::clinicalDefects:
        e = clinicalDefects(k, rnd);
        break;
    case Scenario::referenceSeam:
        e = referenceSeam(k, rnd);
        break;
    case Scenario::focalCycle:
        e = focalCycleCase(k, rnd);
        break;
    default:
        e = randomSmall(k, rnd);
        break;
    }
    for (const ScenarioInfo& info : allScenarios()) {
        if (info.scenario == s) {
            e.scenario = info.name;
        }
    }
    e.number = number;
    return e;
}

} // namespace validate
