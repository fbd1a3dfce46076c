#include "maps/fieldsStage.h"

#include "maps/divergence.h"
#include "maps/outlierTest.h"
#include "maps/surfaceProjection.h"

#include <cmath>
#include <exception>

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

} // namespace

FieldsResult computeFields(const FieldsInput& in, const FieldSettings& s) {
    FieldsResult r;
    r.mesh = in.triangles && !in.triangles->empty()
                 ? SurfaceMesh::fromTriangles(in.meshCoords, *in.triangles)
                 : SurfaceMesh::fromNeighbours(in.meshCoords, surfaceNeighbours);
    r.method = s.meshVelocity;
    r.points = toPoints(in.measured.coords);
    const std::size_t count = r.points.size();
    std::vector<double> times(count);
    for (std::size_t i = 0; i < count; ++i) {
        times[i] = in.measured.times[i];
    }
    r.cycle = cycleTimeOf(times, in.cycleLength);
    r.outliers = findOutliers(r.points, times, r.cycle, s);

    // The points of the solve: with a time, not an outlier.
    const SurfaceProjector projector(r.mesh);
    const std::vector<SurfaceSample> samples = projector.project(r.points);
    std::vector<char> used(count, 0);
    std::vector<Point3> usedPoints;
    std::vector<SurfaceSample> usedSamples;
    std::vector<double> usedTimes;
    std::vector<Point3> positions(count);
    std::vector<Point3> normals(count);
    for (std::size_t i = 0; i < count; ++i) {
        positions[i] = samples[i].position;
        normals[i] = samples[i].normal;
        if (std::isfinite(times[i]) && !r.outliers[i] && samples[i].vertices[0] >= 0) {
            used[i] = 1;
            usedPoints.push_back(r.points[i]);
            usedSamples.push_back(samples[i]);
            usedTimes.push_back(times[i]);
        }
    }
    r.usedPoints = static_cast<int>(usedPoints.size());
    r.used = used;
    // The activation times and the two point estimates do not depend on one another. The
    // quadric fits run as a task beside the triangulation and then the solve, whose serial
    // assembly and preconditioner they overlap and which hands the second channel of a periodic
    // map to a task of its own. Each writes only its own result, so the outcome is the same
    // whichever thread runs what (nested loops inside a task run on that task's thread).
    const VelocityData data{positions, normals, times, used};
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
                r.quadric = quadricVelocity(data, r.cycle, s);
            } catch (...) {
                fitFailure = std::current_exception();
            }
        }
        try {
            r.triangulation = triangulationVelocity(data, r.cycle, s);
            r.activation =
                solveActivation(r.mesh, {usedPoints, usedSamples, usedTimes}, r.cycle, s);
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
    r.meshVelocity = s.meshVelocity == MeshVelocity::mesh
                         ? meshGradientVelocity(r.mesh, r.activation.times, r.cycle)
                         : vertexFitVelocity(r.mesh, data, r.cycle, s);
    r.divergence = directionDivergence(r.mesh, r.meshVelocity);
    r.sources = rankSources(r.mesh, r.activation, r.divergence, r.cycle, focalPointsOf(in),
                            circuitsOf(in), s);
    return r;
}
