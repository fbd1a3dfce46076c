#include "measures.h"

#include "core/caseFiles.h"
#include "maps/activationField.h"
#include "maps/conductionVelocity.h"
#include "maps/cycleTime.h"
#include "maps/nearbyPoints.h"
#include "maps/outlierTest.h"
#include "maps/surfaceProjection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>

namespace validate {

namespace fs = std::filesystem;

namespace {

constexpr double pi = std::numbers::pi;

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

std::vector<std::string> cellsOf(const std::string& line) {
    std::stringstream row(line);
    std::string cell;
    std::vector<std::string> cells;
    while (std::getline(row, cell, ',')) {
        cells.push_back(cell);
    }
    return cells;
}

// A number of an output file; "nan" and empty cells are NaN.
double numberOf(const std::string& cell) {
    char* end = nullptr;
    const double x = std::strtod(cell.c_str(), &end);
    return end == cell.c_str() ? nan : x;
}

double nearestDistance(const Point3& p, const std::vector<Point3>& list) {
    double d = std::numeric_limits<double>::infinity();
    for (const Point3& q : list) {
        d = std::min(d, norm(sub(p, q)));
    }
    return d;
}

} // namespace

const char* const methodNames[methodCount] = {"triangulation", "quadric", "mesh", "fit"};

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
                if (keep[i] && !outliers[i] && !dropped[i] &&
                    samples[i].distance <= settings.surfaceReach) {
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
        used[i] = !outliers[i] && samples[i].distance <= settings.surfaceReach ? 1 : 0;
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

void measureRanking(const EngineCase& c, const fs::path& root, CaseResult& r) {
    std::ifstream sources(root / "output" / case_files::sourcesFile(0));
    std::string line;
    std::getline(sources, line);
    bool first = true;
    while (std::getline(sources, line)) {
        const std::vector<std::string> cells = cellsOf(line);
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
            distance = distanceToAxis(p, c.circuit.centre, c.circuit.direction);
        }
        if (first) {
            r.topDistance = distance;
            r.topKindRight = (kind == "focal") == !c.periodic;
            first = false;
        }
    }
}

Robustness measureRobustness(const EngineCase& c, const EngineRun& run, const fs::path& root,
                             double margin) {
    Robustness r;
    r.scenario = c.scenario;
    r.number = c.number;
    r.folder = root.string();
    r.anatomy = c.anatomy;
    r.triangles = c.withTriangles;
    r.points = static_cast<int>(c.points.size());
    r.vertices = static_cast<int>(c.mesh.points.size());
    r.cycleLength = c.cycleLength;
    r.periodicTruth = c.periodic;
    r.note = c.note;
    r.status = run.status;
    r.error = run.error;
    r.warnings = run.warnings;
    if (run.status != 0) {
        return r;
    }
    const fs::path output = root / "output";
    const CycleTime cycle{c.periodic, c.cycleLength, 0.0};

    // The map's times as written.
    double mapLow = std::numeric_limits<double>::infinity();
    double mapHigh = -mapLow;
    {
        std::ifstream map(root / "input" / "map.txt");
        std::string line;
        while (std::getline(map, line)) {
            std::istringstream in(line);
            int index = 0;
            char colon = 0;
            double x = 0.0;
            double y = 0.0;
            double z = 0.0;
            double t = 0.0;
            if (in >> index >> colon >> x >> y >> z >> t) {
                mapLow = std::min(mapLow, t);
                mapHigh = std::max(mapHigh, t);
            }
        }
    }

    // The summary: the reading of the times and an early-meets-late report.
    {
        std::ifstream file(output / case_files::summaryFile);
        const nlohmann::json summary = nlohmann::json::parse(file, nullptr, false);
        if (summary.is_object() && summary.contains("fields") && summary["fields"].is_object()) {
            const nlohmann::json& fields = summary["fields"];
            if (fields.contains("times") && fields["times"].is_string()) {
                r.reading = fields["times"].get<std::string>();
            }
            if (fields.contains("early_meets_late")) {
                const nlohmann::json& e = fields["early_meets_late"];
                if (e.is_object()) {
                    r.earlyMeetsLate = "reported";
                    if (!c.seam.empty() && e.contains("x") && e.contains("y") && e.contains("z") &&
                        e["x"].is_number() && e["y"].is_number() && e["z"].is_number()) {
                        const Point3 at{e["x"].get<double>(), e["y"].get<double>(),
                                        e["z"].get<double>()};
                        r.seamDistance = nearestDistance(at, c.seam);
                    }
                } else {
                    r.earlyMeetsLate = e.is_null() ? "null" : "other";
                }
            }
        }
    }
    r.readingRight = r.reading == (c.periodic ? "periodic" : "plain");

    // The ranked sources.
    {
        std::ifstream sources(output / case_files::sourcesFile(0));
        std::string line;
        std::getline(sources, line);
        while (std::getline(sources, line)) {
            const std::vector<std::string> cells = cellsOf(line);
            if (cells.size() < 10) {
                continue;
            }
            const std::string& kind = cells[1];
            const Point3 p{numberOf(cells[2]), numberOf(cells[3]), numberOf(cells[4])};
            const double score = numberOf(cells[6]);
            const double toFocus = nearestDistance(p, c.foci);
            double toAxis =
                c.hasCircuit ? distanceToAxis(p, c.circuit.centre, c.circuit.direction) : nan;
            for (const Axis& a : c.alsoCircuits) {
                toAxis = std::min(toAxis, distanceToAxis(p, a.centre, a.direction));
            }
            const bool right =
                c.periodic ? kind == "circuit" && toAxis <= 5.0 : kind == "focal" && toFocus <= 5.0;
            std::string bystander;
            if (kind == "circuit" && !right) {
                for (const Axis& b : c.bystanders) {
                    if (distanceToAxis(p, b.centre, b.direction) <= 5.0) {
                        bystander = b.name;
                        break;
                    }
                }
            }
            const bool decoy = kind == "focal" && nearAny(p, c.decoys, 5.0);
            if (kind == "focal" && !(toFocus <= 5.0)) {
                ++r.falseSites;
                r.decoySites += decoy ? 1 : 0;
            }
            ++r.sources;
            if (right && r.trueRank == 0) {
                r.trueRank = r.sources;
                r.trueScore = score;
            }
            if (!bystander.empty() && !(r.bystanderScore >= score)) {
                r.bystanderScore = score;
            }
            if (r.sources > 1) {
                continue;
            }
            r.topKind = kind;
            r.top = p;
            r.topDistance = kind == "circuit" && c.hasCircuit ? toAxis : toFocus;
            r.topRight = right;
            r.bystanderFirst = !bystander.empty();
            r.bystander = bystander;
            r.topOnDecoy = decoy && !right;
            r.lineDistance = c.line.empty() ? nan : nearestDistance(p, c.line);
            r.topOnLine = kind == "circuit" && !right && bystander.empty() && r.lineDistance <= 5.0;
        }
    }

    // The mesh times and velocities.
    {
        std::ifstream fields(output / case_files::fieldsFile(0));
        std::string line;
        std::getline(fields, line);
        double sum = 0.0;
        int count = 0;
        std::vector<double> relative;
        const bool overshootMeasured = !c.periodic && r.reading == "plain";
        if (overshootMeasured) {
            r.overshoot = 0.0;
        }
        while (std::getline(fields, line)) {
            const std::vector<std::string> cells = cellsOf(line);
            if (cells.size() < 7) {
                continue;
            }
            const auto v = static_cast<std::size_t>(std::stoi(cells[0]));
            if (v >= c.vertexTruth.size() || !std::isfinite(c.vertexTruth[v])) {
                continue;
            }
            const double lat = numberOf(cells[4]);
            const double distance = numberOf(cells[5]);
            const double speed = numberOf(cells[6]);
            if (std::isfinite(speed) && !(r.maxSpeedFields >= speed)) {
                r.maxSpeedFields = speed;
                r.maxSpeedVertex = static_cast<int>(v);
                r.maxSpeedDistance = distance;
                r.maxSpeedOnDefect = v < c.defectVertex.size() && c.defectVertex[v];
            }
            if (std::isfinite(speed) && distance <= 5.0 && !(r.maxSpeedNear >= speed)) {
                r.maxSpeedNear = speed;
            }
            if (!std::isfinite(lat)) {
                ++r.nanVertices;
                continue;
            }
            if (overshootMeasured) {
                const double beyond = std::max(mapLow - lat, lat - mapHigh);
                r.overshoot = std::max(r.overshoot, beyond);
                r.beyondZero += beyond > 0.0 ? 1 : 0;
                r.beyondMargin += beyond > margin ? 1 : 0;
            }
            double e = std::fabs(cycle.difference(c.vertexTruth[v], lat));
            if (v < c.vertexTruthAlt.size() && std::isfinite(c.vertexTruthAlt[v])) {
                e = std::min(e, std::fabs(cycle.difference(c.vertexTruthAlt[v], lat)));
            }
            sum += e * e;
            ++count;
            const Point3 p{numberOf(cells[1]), numberOf(cells[2]), numberOf(cells[3])};
            const double truth = v < c.vertexSpeed.size() ? c.vertexSpeed[v] : nan;
            if (std::isfinite(truth) && truth > 0.0 && distance <= 5.0 && std::isfinite(speed) &&
                speed > 0.0 && !nearAny(p, c.excluded5, 5.0) && !nearAny(p, c.excluded3, 3.0)) {
                relative.push_back(std::fabs(speed - truth) / truth);
            }
        }
        r.latRmse = count > 0 ? std::sqrt(sum / count) : nan;
        r.cvError = median(relative);
    }
    {
        std::ifstream points(output / case_files::cvPointsFile(0));
        std::string line;
        std::getline(points, line);
        while (std::getline(points, line)) {
            const std::vector<std::string> cells = cellsOf(line);
            if (cells.size() < 6) {
                continue;
            }
            const double speed = numberOf(cells[5]);
            if (std::isfinite(speed)) {
                r.maxSpeedPoints =
                    std::isfinite(r.maxSpeedPoints) ? std::max(r.maxSpeedPoints, speed) : speed;
            }
        }
    }
    return r;
}

} // namespace validate
