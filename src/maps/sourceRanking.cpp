#include "maps/sourceRanking.h"

#include "core/numeric.h"
#include "maps/meshDefects.h"
#include "maps/nearbyPoints.h"
#include "maps/surfaceProjection.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace {

// The least number of vertices of an early region whose shape is read.
constexpr int minRegionForShape = 6;

struct Site {
    int vertex;
    double time;
    double divergence;
    int arrows = 0;
};

double meanDivergence(const PointIndex& vertices, int v, std::span<const double> divergence,
                      double radius, std::vector<NearbyPoint>& near) {
    vertices.within(vertices.point(v), radius, -1, near);
    double sum = 0.0;
    int count = 0;
    for (const NearbyPoint& p : near) {
        const double d = divergence[static_cast<std::size_t>(p.index)];
        if (std::isfinite(d)) {
            sum += d;
            ++count;
        }
    }
    return count > 0 ? sum / count : std::nan("");
}

// The phase singularities of the mesh times of a periodic map on a triangle mesh, each as a
// circuit around it: the triangles around whose corners the phase 2 pi T / CL turns by a whole
// cycle (their topological charge; Gray, Pertsov & Jalife 1998, Nature 392:75), those within
// `merge` mm of the first of a group taken as one singularity at their mean centroid, and its
// path the circle of `ring` mm around it in the tangent plane.
std::vector<Circuit> singularityCircuits(const SurfaceMesh& mesh, const SurfaceProjector& projector,
                                         const ActivationField& field, const CycleTime& cycle,
                                         double merge, double ring) {
    std::vector<Circuit> out;
    if (!cycle.periodic || !mesh.hasTriangles()) {
        return out;
    }
    const auto time = [&](int v) { return field.times[static_cast<std::size_t>(v)]; };
    // The circular difference, with a half cycle given the sign that makes step(a, b) =
    // -step(b, a), so that the steps along an edge shared by two triangles cancel.
    const auto step = [&](double a, double b) {
        const double d = cycle.difference(a, b);
        return d == 0.5 * cycle.cycleLength && cycle.wrap(b) < cycle.wrap(a) ? -d : d;
    };
    struct Group {
        Point3 first;
        Point3 sum;
        int count;
    };
    std::vector<Group> groups;
    for (const MeshTriangle& t : mesh.triangles()) {
        if (!std::isfinite(time(t[0])) || !std::isfinite(time(t[1])) ||
            !std::isfinite(time(t[2]))) {
            continue;
        }
        const double turn = step(time(t[0]), time(t[1])) + step(time(t[1]), time(t[2])) +
                            step(time(t[2]), time(t[0]));
        if (!(std::fabs(turn) > 0.5 * cycle.cycleLength)) {
            continue;
        }
        const Point3 centroid =
            scaled(add(add(mesh.point(t[0]), mesh.point(t[1])), mesh.point(t[2])), 1.0 / 3.0);
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
            return norm(sub(g.first, centroid)) <= merge;
        });
        if (group == groups.end()) {
            groups.push_back({centroid, centroid, 1});
        } else {
            group->sum = add(group->sum, centroid);
            ++group->count;
        }
    }
    // The holes of the mesh (orifices): the loops of the edges that only one triangle has; a loop
    // around which the phase turns by a whole cycle is a circuit around an obstacle, its path the
    // loop itself.
    std::vector<std::array<int, 2>> sides;
    for (const MeshTriangle& t : mesh.triangles()) {
        for (std::size_t k = 0; k < 3; ++k) {
            const int a = t[k];
            const int b = t[(k + 1) % 3];
            sides.push_back({std::min(a, b), std::max(a, b)});
        }
    }
    std::sort(sides.begin(), sides.end());
    std::vector<std::vector<int>> rim(static_cast<std::size_t>(mesh.vertexCount()));
    for (std::size_t k = 0; k < sides.size();) {
        std::size_t next = k + 1;
        while (next < sides.size() && sides[next] == sides[k]) {
            ++next;
        }
        if (next - k == 1) {
            rim[static_cast<std::size_t>(sides[k][0])].push_back(sides[k][1]);
            rim[static_cast<std::size_t>(sides[k][1])].push_back(sides[k][0]);
        }
        k = next;
    }
    std::vector<char> visited(rim.size(), 0);
    for (int start = 0; start < mesh.vertexCount(); ++start) {
        if (visited[static_cast<std::size_t>(start)] ||
            rim[static_cast<std::size_t>(start)].size() != 2) {
            continue;
        }
        std::vector<int> loop{start};
        visited[static_cast<std::size_t>(start)] = 1;
        int previous = start;
        int current = rim[static_cast<std::size_t>(start)][0];
        bool closed = false;
        while (rim[static_cast<std::size_t>(current)].size() == 2) {
            if (current == start) {
                closed = true;
                break;
            }
            if (visited[static_cast<std::size_t>(current)]) {
                break;
            }
            visited[static_cast<std::size_t>(current)] = 1;
            loop.push_back(current);
            const auto& two = rim[static_cast<std::size_t>(current)];
            const int following = two[0] == previous ? two[1] : two[0];
            previous = current;
            current = following;
        }
        if (!closed || loop.size() < 3) {
            continue;
        }
        double turn = 0.0;
        bool timed = true;
        for (std::size_t k = 0; k < loop.size(); ++k) {
            const double a = time(loop[k]);
            const double b = time(loop[(k + 1) % loop.size()]);
            timed = timed && std::isfinite(a) && std::isfinite(b);
            turn += step(a, b);
        }
        if (!timed || !(std::fabs(turn) > 0.5 * cycle.cycleLength)) {
            continue;
        }
        // The path runs the way the activation turns.
        if (turn < 0.0) {
            std::reverse(loop.begin(), loop.end());
        }
        Circuit c;
        Point3 sum{0, 0, 0};
        for (const int v : loop) {
            c.nodes.push_back(mesh.point(v));
            sum = add(sum, mesh.point(v));
        }
        c.centre = scaled(sum, 1.0 / static_cast<double>(loop.size()));
        out.push_back(std::move(c));
    }

    const PointIndex vertices(mesh.points(), static_cast<float>(merge));
    constexpr int ringNodes = 24;
    for (const Group& g : groups) {
        Circuit c;
        c.centre = scaled(g.sum, 1.0 / g.count);
        const int nearest = vertices.nearest(c.centre).index;
        const auto frame = tangentFrame(mesh.normal(nearest));
        std::vector<double> times;
        for (int k = 0; k < ringNodes; ++k) {
            const double angle = 2.0 * std::numbers::pi * k / ringNodes;
            c.nodes.push_back(add(c.centre, add(scaled(frame[0], ring * std::cos(angle)),
                                                scaled(frame[1], ring * std::sin(angle)))));
            const SurfaceSample sample = projector.project(c.nodes.back());
            times.push_back(sample.vertices[0] >= 0 ? interpolate(field.times, sample, cycle)
                                                    : std::nan(""));
        }
        // The path runs the way the activation turns around the ring.
        double turn = 0.0;
        for (std::size_t k = 0; k < times.size(); ++k) {
            const double d = step(times[k], times[(k + 1) % times.size()]);
            turn += std::isfinite(d) ? d : 0.0;
        }
        if (turn < 0.0) {
            std::reverse(c.nodes.begin(), c.nodes.end());
        }
        out.push_back(std::move(c));
    }
    return out;
}

// Whether the data hold a focal site: enough measured points at different places near it agree
// with the mesh times where they lie.
class SiteSupport {
public:
    SiteSupport(const RankingInput& in, const FieldSettings& s) : needed_(s.siteSupport) {
        std::vector<double> residuals;
        std::vector<Point3> places;
        std::vector<double> misfits;
        for (std::size_t i = 0; i < in.samples.size(); ++i) {
            const double fitted = interpolate(in.field.times, in.samples[i], in.cycle);
            const double misfit = std::fabs(in.cycle.difference(fitted, in.times[i]));
            places.push_back(in.samples[i].position);
            misfits.push_back(misfit);
            if (std::isfinite(misfit)) {
                residuals.push_back(misfit);
            }
        }
        // The robust deviation of the points from the mesh times (1.4826 times the median
        // absolute residual is the standard deviation of Gaussian noise).
        double deviation = 0.0;
        if (!residuals.empty()) {
            const auto mid = residuals.begin() + static_cast<std::ptrdiff_t>(residuals.size() / 2);
            std::nth_element(residuals.begin(), mid, residuals.end());
            deviation = 1.4826 * *mid;
        }
        tolerance_ = std::max(s.agreeMs, 3.0 * deviation);
        for (std::size_t i = 0; i < places.size(); ++i) {
            if (misfits[i] <= tolerance_) {
                agreeing_.push_back(places[i]);
                agreeingTimes_.push_back(in.times[i]);
            }
        }
        cycle_ = in.cycle;
        // In a sparse map "near" is a few of its spacings.
        spacing_ = medianSpacing(places, samePlace);
        radius_ = std::max(s.siteRadius, supportSpacings * spacing_);
        index_ = PointIndex(agreeing_, static_cast<float>(radius_));
    }

    // The median spacing of the measured points, mm.
    double spacing() const { return spacing_; }

    // At least the needed points at different places within the radius of `site` agree with
    // the mesh times, and one of them is about as early as the site's `time` (within the noise):
    // a minimum of the mesh times below every point around it is the surface's, not the data's.
    bool holds(const Point3& site, double time) const {
        index_.within(site, radius_, -1, near_);
        std::vector<Point3> distinct;
        bool early = false;
        for (const NearbyPoint& p : near_) {
            const auto k = static_cast<std::size_t>(p.index);
            early = early || cycle_.difference(time, agreeingTimes_[k]) <= tolerance_;
            const Point3& q = agreeing_[k];
            const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const Point3& d) {
                return norm(sub(d, q)) < samePlace;
            });
            if (!seen) {
                distinct.push_back(q);
            }
        }
        return early && static_cast<int>(distinct.size()) >= needed_;
    }

private:
    // Points closer than this (mm) are one place.
    static constexpr double samePlace = 0.5;
    static constexpr double supportSpacings = 4.0;
    double radius_ = 0.0;
    double spacing_ = 0.0;
    double tolerance_ = 0.0;
    CycleTime cycle_;
    int needed_;
    std::vector<Point3> agreeing_;
    std::vector<double> agreeingTimes_;
    PointIndex index_;
    mutable std::vector<NearbyPoint> near_;
};

// The region of earliest activation around a candidate site: the vertices joined to its earliest
// vertex whose times lie within s.siteIsochroneMs of its time.
struct EarlyRegion {
    // The vertex nearest the region's centroid: the earliest vertex of a smoothed, rounded
    // minimum wanders over the region with the noise of the points; its centre does not.
    int centre;
    // How much longer than wide the region is: the ratio of the spreads along its two longest
    // principal axes (1 for a disc, 1.9 for a half disc at a rim).
    double elongation;
    int vertices;
};

template <typename Counts, typename Time>
EarlyRegion earlyRegion(const SurfaceMesh& mesh, int v, const Counts& counts, const Time& time,
                        const FieldSettings& s) {
    std::vector<int> region{v};
    std::vector<char> seen(static_cast<std::size_t>(mesh.vertexCount()), 0);
    seen[static_cast<std::size_t>(v)] = 1;
    Point3 sum = mesh.point(v);
    for (std::size_t k = 0; k < region.size(); ++k) {
        for (const int u : mesh.neighbours(region[k])) {
            if (!seen[static_cast<std::size_t>(u)] && counts(u) &&
                time(u) <= time(v) + s.siteIsochroneMs) {
                seen[static_cast<std::size_t>(u)] = 1;
                region.push_back(u);
                sum = add(sum, mesh.point(u));
            }
        }
    }
    const Point3 centroid = scaled(sum, 1.0 / static_cast<double>(region.size()));
    EarlyRegion r{v, 1.0, static_cast<int>(region.size())};
    double best = std::numeric_limits<double>::infinity();
    Eigen::Matrix3d spread = Eigen::Matrix3d::Zero();
    for (const int u : region) {
        const Point3 d = sub(mesh.point(u), centroid);
        const double distance = norm(d);
        if (distance < best || (distance == best && u < r.centre)) {
            best = distance;
            r.centre = u;
        }
        const Eigen::Vector3d e(d[0], d[1], d[2]);
        spread += e * e.transpose();
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> axes(spread, Eigen::EigenvaluesOnly);
    const double longest = axes.eigenvalues()(2);
    const double across = axes.eigenvalues()(1);
    r.elongation = across > 0.0    ? std::sqrt(longest / across)
                   : longest > 0.0 ? std::numeric_limits<double>::infinity()
                                   : 1.0;
    return r;
}

// The centroid of a closed path through `nodes` (its chords weighted by length), or `fallback`
// for a path of no length.
Point3 pathCentre(std::span<const Point3> nodes, const Point3& fallback) {
    Point3 sum{0, 0, 0};
    double total = 0.0;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const Point3 chord = sub(nodes[(k + 1) % nodes.size()], nodes[k]);
        const double length = norm(chord);
        sum = add(sum, scaled(add(nodes[k], scaled(chord, 0.5)), length));
        total += length;
    }
    return total > 0.0 ? scaled(sum, 1.0 / total) : fallback;
}

} // namespace

std::string_view sourceKindName(SourceKind kind) {
    return kind == SourceKind::focal ? "focal" : "circuit";
}

double PathTravel::score(double cycleLength) const {
    if (!(forward > 0.0) || !(cycleLength > 0.0)) {
        return 0.0;
    }
    const double net = std::clamp((forward - backward) / cycleLength, 0.0, 1.0);
    return std::min(coverage, net) * std::min(1.0, cycleLength / forward);
}

PathTravel pathTravel(std::span<const double> times, std::span<const double> lengths,
                      double cycleLength, double slowest) {
    PathTravel travel;
    if (times.size() < 2 || !(cycleLength > 0.0)) {
        return travel;
    }
    const CycleTime cycle{true, cycleLength, 0.0};
    // Forward steps as intervals [start, start + length) on the circle [0, CL).
    std::vector<std::pair<double, double>> arcs;
    for (std::size_t k = 0; k < times.size(); ++k) {
        const double from = times[k];
        const double to = times[(k + 1) % times.size()];
        if (!std::isfinite(from) || !std::isfinite(to)) {
            continue;
        }
        const double step = cycle.difference(from, to);
        if (std::fabs(step) * slowest > lengths[k]) {
            continue;
        }
        if (step < 0.0) {
            travel.backward -= step;
            continue;
        }
        travel.forward += step;
        const double start = cycle.wrap(from);
        if (start + step <= cycleLength) {
            arcs.emplace_back(start, start + step);
        } else {
            arcs.emplace_back(start, cycleLength);
            arcs.emplace_back(0.0, start + step - cycleLength);
        }
    }
    std::sort(arcs.begin(), arcs.end());
    double covered = 0.0;
    double reach = 0.0;
    for (const auto& [begin, end] : arcs) {
        const double from = std::max(begin, reach);
        if (end > from) {
            covered += end - from;
            reach = end;
        }
    }
    travel.coverage = std::min(1.0, covered / cycleLength);
    return travel;
}

std::vector<RankedSource> rankSources(const RankingInput& in, const FieldSettings& s) {
    const SurfaceMesh& mesh = in.mesh;
    const ActivationField& field = in.field;
    const CycleTime& cycle = in.cycle;
    const int n = mesh.vertexCount();
    const std::vector<char> defect = defectiveVertices(mesh);
    const auto time = [&](int v) { return field.times[static_cast<std::size_t>(v)]; };
    const auto counts = [&](int v) {
        return std::isfinite(time(v)) && !defect[static_cast<std::size_t>(v)];
    };
    // `u` activates before `v`: earlier, or at the same time with a lower index.
    const auto before = [&](int u, int v) {
        const double d = cycle.difference(time(v), time(u));
        return d < 0.0 || (d == 0.0 && u < v);
    };
    std::vector<int> candidates;
    double earliest = std::numeric_limits<double>::infinity();
    double latest = -std::numeric_limits<double>::infinity();
    for (int v = 0; v < n; ++v) {
        if (!std::isfinite(time(v))) {
            continue;
        }
        earliest = std::min(earliest, time(v));
        latest = std::max(latest, time(v));
        if (!counts(v)) {
            continue;
        }
        bool lowest = !mesh.neighbours(v).empty();
        for (const int u : mesh.neighbours(v)) {
            if (counts(u) && before(u, v)) {
                lowest = false;
                break;
            }
        }
        if (lowest) {
            candidates.push_back(v);
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [&](int a, int b) { return time(a) < time(b) || (time(a) == time(b) && a < b); });

    const SiteSupport support(in, s);
    const PointIndex vertices(mesh.points(), static_cast<float>(s.siteRadius));
    std::vector<NearbyPoint> near;
    std::vector<Site> sites;
    for (const int v : candidates) {
        bool merged = false;
        for (const Site& site : sites) {
            if (norm(sub(mesh.point(site.vertex), mesh.point(v))) <= s.mergeRadius) {
                merged = true;
                break;
            }
        }
        if (merged) {
            continue;
        }
        vertices.within(mesh.point(v), s.siteRadius, -1, near);
        const bool earliestAround =
            std::none_of(near.begin(), near.end(), [&](const NearbyPoint& p) {
                return counts(p.index) && before(p.index, v);
            });
        if (!earliestAround || !support.holds(mesh.point(v), time(v))) {
            continue;
        }
        const double div = meanDivergence(vertices, v, in.divergence, s.divergenceRadius, near);
        const EarlyRegion region = earlyRegion(mesh, v, counts, time, s);
        // An early region that is a line, not a spot, is the early side of a line where
        // activation enters or where the annotation changes, not a focus.
        const bool line =
            region.vertices >= minRegionForShape && region.elongation > s.siteElongation;
        // A later minimum beside a line where early meets late is the early side of that line:
        // activation reached it across the line (a reentry read as one beat), or its times were
        // annotated against another reference. It is not where the beat starts.
        const bool besideLine =
            !sites.empty() &&
            std::any_of(in.earlySide.begin(), in.earlySide.end(), [&](const Point3& p) {
                return norm(sub(p, mesh.point(v))) <= s.siteRadius;
            });
        if (div > 0.0 && !line && !besideLine) {
            sites.push_back({region.centre, time(v), div});
        }
    }
    for (const FocalPoint& p : in.focalPoints) {
        double best = s.mergeRadius;
        Site* nearest = nullptr;
        for (Site& site : sites) {
            const double d = norm(sub(mesh.point(site.vertex), p.position));
            if (d <= best) {
                best = d;
                nearest = &site;
            }
        }
        if (nearest != nullptr) {
            nearest->arrows += p.arrows;
        }
    }

    std::vector<RankedSource> ranked;
    const double cl = cycle.cycleLength;
    // A single beat's earliness runs over its own span; a periodic map's over the cycle.
    const double earlinessSpan = cycle.periodic ? cl : latest - earliest;
    for (const Site& site : sites) {
        const double e = earlinessSpan > 0.0
                             ? std::clamp(1.0 - (site.time - earliest) / earlinessSpan, 0.0, 1.0)
                             : 1.0;
        const double d = std::clamp(3.0 * s.divergenceRadius * site.divergence / 8.0, 0.0, 1.0);
        const double a = site.arrows / (site.arrows + 3.0);
        const double distance = field.distance[static_cast<std::size_t>(site.vertex)];
        const double reach = std::max(5.0, 2.0 * support.spacing());
        const double c = std::min(1.0, std::exp(-(distance - reach) / reach));
        RankedSource r;
        r.kind = SourceKind::focal;
        r.position = mesh.point(site.vertex);
        r.vertex = site.vertex;
        r.score = c * (0.4 * e + 0.4 * d + 0.2 * a);
        r.cycleShare = std::clamp((latest - site.time) / cl, 0.0, 1.0);
        r.earliestMs = site.time;
        r.focalArrows = site.arrows;
        ranked.push_back(r);
    }
    const SurfaceProjector projector(mesh);
    constexpr double sampleStep = 0.5;
    std::vector<Circuit> allCircuits(in.circuits.begin(), in.circuits.end());
    for (Circuit& c :
         singularityCircuits(mesh, projector, field, cycle, s.mergeRadius, s.mergeRadius)) {
        allCircuits.push_back(std::move(c));
    }
    const std::size_t firstCircuit = ranked.size();
    std::vector<double> pathTimes;
    std::vector<double> stepLengths;
    for (std::size_t index = 0; index < allCircuits.size(); ++index) {
        const Circuit& circuit = allCircuits[index];
        pathTimes.clear();
        stepLengths.clear();
        for (std::size_t k = 0; k < circuit.nodes.size(); ++k) {
            const Point3& from = circuit.nodes[k];
            const Point3 chord = sub(circuit.nodes[(k + 1) % circuit.nodes.size()], from);
            const int steps = std::max(1, truncToInt(norm(chord) / sampleStep));
            for (int j = 0; j < steps; ++j) {
                const SurfaceSample sample =
                    projector.project(add(from, scaled(chord, j / static_cast<double>(steps))));
                pathTimes.push_back(sample.vertices[0] >= 0
                                        ? interpolate(field.times, sample, cycle)
                                        : std::nan(""));
                stepLengths.push_back(norm(chord) / steps);
            }
        }
        const PathTravel travel = pathTravel(pathTimes, stepLengths, cl, s.slowestConduction);
        RankedSource r;
        r.kind = SourceKind::circuit;
        r.position = circuit.centre;
        // A loop of the search sits at the centre of its path, which its nodes, spread unevenly
        // along it, do not give.
        if (index < in.circuits.size()) {
            r.position = pathCentre(circuit.nodes, circuit.centre);
        }
        r.vertex = vertices.nearest(circuit.centre).index;
        r.loop = index < in.circuits.size() ? static_cast<int>(index) : -1;
        r.path = circuit.nodes;
        r.cycleShare = travel.coverage;
        r.score = travel.score(cl);
        double first = std::numeric_limits<double>::infinity();
        for (const double t : pathTimes) {
            first = std::isfinite(t) ? std::min(first, t) : first;
        }
        r.earliestMs = std::isfinite(first) ? first : std::nan("");
        // A rotation of the mesh times within s.mergeRadius of a circuit already ranked is that
        // circuit: one entry stays, the one that scores higher (on a tie the one ranked first, a
        // loop of the search before a rotation: the loop drawn in the results).
        if (index >= in.circuits.size()) {
            auto same =
                std::find_if(ranked.begin() + static_cast<std::ptrdiff_t>(firstCircuit),
                             ranked.end(), [&](const RankedSource& other) {
                                 return norm(sub(other.position, r.position)) <= s.mergeRadius;
                             });
            if (same != ranked.end()) {
                if (r.score > same->score) {
                    // The loop and the rotation are one circuit: it keeps the loop's identity.
                    r.loop = same->loop;
                    *same = r;
                }
                continue;
            }
        }
        ranked.push_back(r);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const RankedSource& x, const RankedSource& y) {
                         if (x.score != y.score) {
                             return x.score > y.score;
                         }
                         if (x.kind != y.kind) {
                             return x.kind == SourceKind::focal;
                         }
                         return x.vertex < y.vertex;
                     });
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        ranked[k].rank = static_cast<int>(k) + 1;
    }
    return ranked;
}

std::vector<RankedSource> unscoredSources(const SurfaceMesh& mesh, const CycleTime& cycle,
                                          std::span<const FocalPoint> focalPoints,
                                          std::span<const Circuit> circuits) {
    const double none = std::nan("");
    const PointIndex vertices(mesh.points(), 5.0f);
    std::vector<RankedSource> focal;
    for (const FocalPoint& p : focalPoints) {
        RankedSource r;
        r.kind = SourceKind::focal;
        r.vertex = vertices.nearest(p.position).index;
        r.position = r.vertex >= 0 ? mesh.point(r.vertex) : p.position;
        r.score = r.cycleShare = r.earliestMs = none;
        r.focalArrows = p.arrows;
        focal.push_back(r);
    }
    std::stable_sort(focal.begin(), focal.end(), [](const RankedSource& x, const RankedSource& y) {
        return x.focalArrows > y.focalArrows ||
               (x.focalArrows == y.focalArrows && x.vertex < y.vertex);
    });
    std::vector<RankedSource> loops;
    for (std::size_t k = 0; k < circuits.size(); ++k) {
        const Circuit& c = circuits[k];
        RankedSource r;
        r.kind = SourceKind::circuit;
        r.loop = static_cast<int>(k);
        r.path = c.nodes;
        r.position = c.centre;
        r.vertex = vertices.nearest(c.centre).index;
        r.score = r.cycleShare = r.earliestMs = none;
        loops.push_back(r);
    }
    std::vector<RankedSource> ranked = cycle.periodic ? loops : focal;
    const std::vector<RankedSource>& after = cycle.periodic ? focal : loops;
    ranked.insert(ranked.end(), after.begin(), after.end());
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        ranked[k].rank = static_cast<int>(k) + 1;
    }
    return ranked;
}
