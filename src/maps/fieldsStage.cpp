#include "maps/fieldsStage.h"

#include "core/caseFiles.h"
#include "core/numberFormat.h"
#include "maps/divergence.h"
#include "maps/outlierTest.h"
#include "maps/surfaceProjection.h"

#include <cmath>
#include <exception>
#include <optional>
#include <string>

namespace {

std::vector<FocalPoint> focalPointsOf(const FieldsInput& in) {
    std::vector<FocalPoint> points;
    const int rows = std::min(in.focals.size(), in.searchPoints.count());
    for (int v = 0; v < rows; ++v) {
        const auto arrows = static_cast<int>(in.focals.row(v).size());
        if (arrows > 0) {
            const float* p = in.searchPoints.coords[v];
            points.push_back({{p[0], p[1], p[2]}, arrows});
        }
    }
    return points;
}

std::vector<Circuit> circuitsOf(const FieldsInput& in) {
    std::vector<Circuit> circuits;
    for (const Loop& loop : in.loops) {
        if (isEndOfLoops(loop)) {
            break;
        }
        Circuit c;
        const Vec3& core = loop.getCore();
        c.centre = {core[0], core[1], core[2]};
        for (const int node : loop.cycle()) {
            if (node >= 0 && node < in.searchPoints.count()) {
                const float* p = in.searchPoints.coords[node];
                c.nodes.push_back({p[0], p[1], p[2]});
            }
        }
        circuits.push_back(std::move(c));
    }
    return circuits;
}

// The measured points that enter the solve: with a time, mapped onto the surface within
// `reach` mm of it, not an outlier; with their index among the measured points.
struct SolvePoints {
    std::vector<char> used;
    std::vector<int> index;
    std::vector<Point3> points;
    std::vector<SurfaceSample> samples;
    std::vector<double> times;
    SurfaceData view() const { return {points, samples, times}; }
};

SolvePoints pointsOfSolve(std::span<const Point3> points, std::span<const SurfaceSample> samples,
                          std::span<const double> times, std::span<const char> outliers,
                          double reach) {
    SolvePoints p;
    p.used.assign(points.size(), 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (std::isfinite(times[i]) && !outliers[i] && samples[i].vertices[0] >= 0 &&
            samples[i].distance <= reach) {
            p.used[i] = 1;
            p.index.push_back(static_cast<int>(i));
            p.points.push_back(points[i]);
            p.samples.push_back(samples[i]);
            p.times.push_back(times[i]);
        }
    }
    return p;
}

// One round of the stage on the points of the solve: the activation times and the two point
// estimates of the velocity, which do not depend on one another. The quadric fits run as a task
// beside the triangulation and then the solve, whose serial assembly and preconditioner they
// overlap and which hands the second channel of a periodic map to a task of its own. Each writes
// only its own result, so the outcome is the same whichever thread runs what (nested loops
// inside a task run on that task's thread). No activation times and the reason when no solver
// gives them.
struct Round {
    std::optional<ActivationField> activation;
    std::string unsolved;
    std::vector<Velocity> quadric;
    std::vector<Velocity> triangulation;
};

Round solveRound(const SurfaceMesh& mesh, const SolvePoints& points,
                 std::span<const Point3> positions, std::span<const Point3> normals,
                 std::span<const double> times, const CycleTime& cycle, const FieldSettings& s) {
    Round round;
    const VelocityData data{positions, normals, times, points.used};
    // An exception must not leave a task or the parallel region (that ends the program): each
    // side keeps its own and the first is thrown once both are done.
    std::exception_ptr failure;
    std::exception_ptr fitFailure;
#pragma omp parallel default(shared)
#pragma omp single
    {
#pragma omp task default(shared)
        {
            try {
                round.quadric = quadricVelocity(data, cycle, s);
            } catch (...) {
                fitFailure = std::current_exception();
            }
        }
        try {
            round.triangulation = triangulationVelocity(data, cycle, s);
            round.activation = solveActivation(mesh, points.view(), cycle, s);
        } catch (const UnsolvedFields& e) {
            round.unsolved = e.what();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (fitFailure) {
        std::rethrow_exception(fitFailure);
    }
    return round;
}

// A share of the mesh's vertices in no valid triangle above which the run says so.
constexpr double outsideTrianglesShare = 0.01;

// The surface of the stage, and what it says about the triangles it was given.
SurfaceMesh surfaceOf(const FieldsInput& in, FieldsResult& r) {
    if (!in.triangles || in.triangles->empty()) {
        return SurfaceMesh::fromNeighbours(in.meshCoords, surfaceNeighbours);
    }
    r.givenTriangles = static_cast<int>(in.triangles->size());
    SurfaceMesh mesh = SurfaceMesh::fromTriangles(in.meshCoords, *in.triangles);
    const std::string file(case_files::meshTriangles);
    if (!mesh.hasTriangles()) {
        r.warnings.push_back("None of the " + std::to_string(r.givenTriangles) + " triangles of " +
                             file +
                             " is valid (each repeats a vertex or has no area): the fields use "
                             "the nearest-neighbour surface of the mesh points");
        return SurfaceMesh::fromNeighbours(in.meshCoords, surfaceNeighbours);
    }
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        r.verticesOutsideTriangles += mesh.vertexTriangles(v).empty() ? 1 : 0;
    }
    if (r.verticesOutsideTriangles >
        outsideTrianglesShare * static_cast<double>(mesh.vertexCount())) {
        r.warnings.push_back(std::to_string(r.verticesOutsideTriangles) + " of the " +
                             std::to_string(mesh.vertexCount()) +
                             " mesh vertices lie in no valid triangle of " + file +
                             ": they get no activation time or velocity in the fields");
    }
    return mesh;
}

} // namespace

FieldsResult computeFields(const FieldsInput& in, const FieldSettings& s) {
    FieldsResult r;
    r.mesh = surfaceOf(in, r);
    r.method = s.meshVelocity;
    r.points = toPoints(in.measured.coords);
    const std::size_t count = r.points.size();
    std::vector<double> times(count);
    for (std::size_t i = 0; i < count; ++i) {
        times[i] = in.measured.times[i];
    }
    r.cycle = cycleTimeOf(r.points, times, in.cycleLength);
    r.outliers = findOutliers(r.points, times, r.cycle, s);

    // The points of the solve: with a time, not an outlier.
    const SurfaceProjector projector(r.mesh);
    const std::vector<SurfaceSample> samples = projector.project(r.points);
    std::vector<Point3> positions(count);
    std::vector<Point3> normals(count);
    for (std::size_t i = 0; i < count; ++i) {
        positions[i] = samples[i].position;
        normals[i] = samples[i].normal;
    }
    for (const SurfaceSample& sample : samples) {
        r.offSurface += sample.vertices[0] >= 0 && !(sample.distance <= s.surfaceReach) ? 1 : 0;
    }
    if (r.offSurface > 0) {
        r.warnings.push_back(std::to_string(r.offSurface) + " of the " + std::to_string(count) +
                             " points lie more than " +
                             formatNumber(static_cast<float>(s.surfaceReach)) +
                             " mm from the mesh surface: they are left out of the fields");
    }
    // A first round finds the points that the mesh times cannot follow (a mis-annotated point
    // among neighbours that disagree among themselves, which the neighbour test spares); a second
    // round, when there are such points, solves the times and fits the velocities without them.
    SolvePoints solvePoints = pointsOfSolve(r.points, samples, times, r.outliers, s.surfaceReach);
    Round round = solveRound(r.mesh, solvePoints, positions, normals, times, r.cycle, s);
    if (round.activation) {
        const std::vector<char> misfits =
            findMisfits(*round.activation, solvePoints.samples, solvePoints.times, r.cycle, s);
        bool again = false;
        for (std::size_t k = 0; k < misfits.size(); ++k) {
            if (misfits[k]) {
                r.outliers[static_cast<std::size_t>(solvePoints.index[k])] = 1;
                again = true;
            }
        }
        if (again) {
            solvePoints = pointsOfSolve(r.points, samples, times, r.outliers, s.surfaceReach);
            round = solveRound(r.mesh, solvePoints, positions, normals, times, r.cycle, s);
        }
    }
    r.usedPoints = static_cast<int>(solvePoints.points.size());
    r.used = solvePoints.used;
    r.quadric = std::move(round.quadric);
    r.triangulation = std::move(round.triangulation);
    const std::string unsolved = round.unsolved;
    if (round.activation) {
        r.activation = std::move(*round.activation);
    }
    const VelocityData data{positions, normals, times, r.used};
    if (!unsolved.empty()) {
        r.warnings.push_back("The activation times could not be interpolated onto the mesh (" +
                             unsolved +
                             "): the fields hold no times or velocities, and the sources are "
                             "the findings of the loop and focal searches, unscored; --fields 0 "
                             "leaves the stage out");
        const auto n = static_cast<std::size_t>(r.mesh.vertexCount());
        r.activation = ActivationField{};
        r.activation.times.assign(n, std::nan(""));
        r.activation.distance.assign(n, std::nan(""));
        r.activation.cut.assign(r.mesh.edges().size(), 0);
        r.meshVelocity.assign(n,
                              Velocity{std::nan(""), {std::nan(""), std::nan(""), std::nan("")}});
        r.divergence.assign(n, std::nan(""));
        r.sources = unscoredSources(r.mesh, r.cycle, focalPointsOf(in), circuitsOf(in));
        return r;
    }
    r.meshVelocity = s.meshVelocity == MeshVelocity::mesh
                         ? meshGradientVelocity(r.mesh, r.activation.times, r.cycle)
                         : vertexFitVelocity(r.mesh, data, r.cycle, s);
    // The divergence reads the whole direction field, the spreading around a focus included;
    // the speeds and directions reported are those the data support and that can be physical.
    r.divergence = directionDivergence(r.mesh, r.meshVelocity);
    keepSupported(r.meshVelocity, r.mesh, data, s);
    for (std::vector<Velocity>* estimates : {&r.meshVelocity, &r.triangulation, &r.quadric}) {
        keepPhysical(*estimates, s.maxSpeed);
    }
    r.earlyMeetsLate = findEarlyMeetsLate(solvePoints.points, solvePoints.times, r.cycle);
    if (r.earlyMeetsLate) {
        const EarlyMeetsLate& e = *r.earlyMeetsLate;
        r.warnings.push_back(
            "Early meets late: " + std::to_string(e.pairs) +
            " pairs of points within 5 mm differ by more than half the map's span of " +
            formatNumber(static_cast<float>(e.spanMs)) + " ms, along a line of about " +
            formatNumber(static_cast<float>(std::round(e.lengthMm))) + " mm around (" +
            formatNumber(static_cast<float>(e.centre[0])) + ", " +
            formatNumber(static_cast<float>(e.centre[1])) + ", " +
            formatNumber(static_cast<float>(e.centre[2])) + ") mm" +
            (e.allPairs > e.pairs
                 ? " (and " + std::to_string(e.allPairs - e.pairs) + " such pairs elsewhere)"
                 : std::string()) +
            ". It may be a line of block, a reentry, or a change of the reference annotation "
            "between its two sides");
    }
    const std::vector<FocalPoint> focalPoints = focalPointsOf(in);
    const std::vector<Circuit> circuits = circuitsOf(in);
    r.sources = rankSources({r.mesh, r.activation, r.divergence, r.cycle, solvePoints.samples,
                             solvePoints.times, focalPoints, circuits,
                             r.earlyMeetsLate ? std::span<const Point3>(r.earlyMeetsLate->earlySide)
                                              : std::span<const Point3>()},
                            s);
    return r;
}
