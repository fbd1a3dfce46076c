#include "maps/activationField.h"

#include "core/error.h"
#include "maps/nearbyPoints.h"

#define EIGEN_DONT_PARALLELIZE
#include <Eigen/Dense>
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double membraneWeight = 1e-7;
// Relative residual at which the conjugate gradients stop.
constexpr double solveTolerance = 1e-8;

using Triplet = Eigen::Triplet<double>;
using SparseMatrix = Eigen::SparseMatrix<double>;

// Union-find over the vertices, to find the parts of the mesh that data reaches.
class Parts {
public:
    explicit Parts(int n) : parent_(static_cast<std::size_t>(n)) {
        std::iota(parent_.begin(), parent_.end(), 0);
    }
    int find(int v) {
        while (parent_[static_cast<std::size_t>(v)] != v) {
            auto& p = parent_[static_cast<std::size_t>(v)];
            p = parent_[static_cast<std::size_t>(p)];
            v = p;
        }
        return v;
    }
    void join(int a, int b) {
        a = find(a);
        b = find(b);
        if (a != b) {
            parent_[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
        }
    }

private:
    std::vector<int> parent_;
};

// The edges to cut: both vertices' nearest data points lie within the cut radius, are two
// different points, and their times differ by more than the cut threshold.
std::vector<char> cutEdges(const SurfaceMesh& mesh, const PointIndex& data,
                           std::span<const double> times, const std::vector<NearbyPoint>& nearest,
                           const CycleTime& cycle, const FieldSettings& s) {
    (void)data;
    std::vector<char> cut(mesh.edges().size(), 0);
    for (std::size_t e = 0; e < cut.size(); ++e) {
        const SurfaceEdge& edge = mesh.edges()[e];
        const NearbyPoint& a = nearest[static_cast<std::size_t>(edge.a)];
        const NearbyPoint& b = nearest[static_cast<std::size_t>(edge.b)];
        if (a.index < 0 || b.index < 0 || a.index == b.index || a.distance > s.cutRadius ||
            b.distance > s.cutRadius) {
            continue;
        }
        const double d = cycle.difference(times[static_cast<std::size_t>(a.index)],
                                          times[static_cast<std::size_t>(b.index)]);
        cut[e] = std::fabs(d) > s.cutMs ? 1 : 0;
    }
    return cut;
}

// The smoothness row of vertex v over its uncut neighbours: the weights w_u with
// T_v - sum_u w_u T_u; false when v keeps fewer than three neighbours or the linear correction
// is singular.
bool smoothnessRow(const SurfaceMesh& mesh, int v, const std::vector<char>& cut,
                   std::vector<std::pair<int, double>>& row) {
    row.clear();
    const std::span<const int> near = mesh.neighbours(v);
    const std::span<const int> edges = mesh.neighbourEdges(v);
    std::vector<Point3> offsets;
    double total = 0.0;
    for (std::size_t k = 0; k < near.size(); ++k) {
        const auto e = static_cast<std::size_t>(edges[k]);
        if (cut[e] || !(mesh.edges()[e].length > 0.0)) {
            continue;
        }
        row.emplace_back(near[k], 1.0 / mesh.edges()[e].length);
        total += row.back().second;
        offsets.push_back(sub(mesh.point(near[k]), mesh.point(v)));
    }
    if (row.size() < 3) {
        return false;
    }
    const auto frame = tangentFrame(mesh.normal(v));
    // Least change (weighted by the weights themselves) that gives sum w = 1 and
    // sum w (x_u - x_v) = 0 in the tangent plane: w = d + D C^T m with (C D C^T) m = b - C d.
    Eigen::Matrix3d cdc = Eigen::Matrix3d::Zero();
    Eigen::Vector3d residual(1.0, 0.0, 0.0);
    std::vector<Eigen::Vector3d> columns;
    for (std::size_t k = 0; k < row.size(); ++k) {
        row[k].second /= total;
        const Eigen::Vector3d c(1.0, dot(offsets[k], frame[0]), dot(offsets[k], frame[1]));
        columns.push_back(c);
        cdc += row[k].second * c * c.transpose();
        residual -= row[k].second * c;
    }
    const Eigen::FullPivLU<Eigen::Matrix3d> lu(cdc);
    if (!lu.isInvertible()) {
        return false;
    }
    const Eigen::Vector3d m = lu.solve(residual);
    for (std::size_t k = 0; k < row.size(); ++k) {
        row[k].second += row[k].second * columns[k].dot(m);
    }
    return true;
}

} // namespace

double interpolate(std::span<const double> values, const SurfaceSample& sample,
                   const CycleTime& cycle) {
    const double base = values[static_cast<std::size_t>(sample.vertices[0])];
    double sum = base;
    for (std::size_t k = 1; k < 3; ++k) {
        if (sample.weights[k] != 0.0) {
            sum += sample.weights[k] *
                   cycle.difference(base, values[static_cast<std::size_t>(sample.vertices[k])]);
        }
    }
    return cycle.wrap(sum);
}

ActivationField solveActivation(const SurfaceMesh& mesh, const SurfaceData& data,
                                const CycleTime& cycle, const FieldSettings& s) {
    const int n = mesh.vertexCount();
    ActivationField field;
    field.times.assign(static_cast<std::size_t>(n), notANumber);
    field.distance.assign(static_cast<std::size_t>(n), std::numeric_limits<double>::infinity());
    field.cut.assign(mesh.edges().size(), 0);
    if (data.points.empty() || n == 0) {
        return field;
    }

    // The nearest data point of every vertex: the distance field and the cut test.
    const PointIndex index(data.points, static_cast<float>(std::max(s.cutRadius, 1.0)));
    std::vector<NearbyPoint> nearest(static_cast<std::size_t>(n));
#pragma omp parallel for schedule(static)
    for (int v = 0; v < n; ++v) {
        nearest[static_cast<std::size_t>(v)] = index.nearest(mesh.point(v));
    }
    for (int v = 0; v < n; ++v) {
        field.distance[static_cast<std::size_t>(v)] = nearest[static_cast<std::size_t>(v)].distance;
    }
    field.cut = cutEdges(mesh, index, data.times, nearest, cycle, s);
    field.cutEdges = static_cast<int>(std::count(field.cut.begin(), field.cut.end(), 1));

    // The parts of the mesh that hold data; the others keep NaN.
    Parts parts(n);
    for (const SurfaceEdge& e : mesh.edges()) {
        parts.join(e.a, e.b);
    }
    std::vector<char> reached(static_cast<std::size_t>(n), 0);
    for (const SurfaceSample& sample : data.samples) {
        reached[static_cast<std::size_t>(parts.find(sample.vertices[0]))] = 1;
    }
    std::vector<int> column(static_cast<std::size_t>(n), -1);
    int unknowns = 0;
    for (int v = 0; v < n; ++v) {
        if (reached[static_cast<std::size_t>(parts.find(v))]) {
            column[static_cast<std::size_t>(v)] = unknowns++;
        }
    }
    const auto col = [&](int v) { return column[static_cast<std::size_t>(v)]; };

    std::vector<Triplet> triplets;
    const std::size_t channels = cycle.periodic ? 2 : 1;
    std::vector<Eigen::VectorXd> rhs(channels, Eigen::VectorXd::Zero(unknowns));
    const double tau = 2.0 * std::numbers::pi / (cycle.periodic ? cycle.cycleLength : 1.0);
    for (std::size_t i = 0; i < data.samples.size(); ++i) {
        const SurfaceSample& sample = data.samples[i];
        const double t = data.times[i];
        const double values[2] = {cycle.periodic ? std::cos(tau * t) : t,
                                  cycle.periodic ? std::sin(tau * t) : 0.0};
        for (std::size_t a = 0; a < 3; ++a) {
            if (sample.weights[a] == 0.0) {
                continue;
            }
            const int ca = col(sample.vertices[a]);
            for (std::size_t c = 0; c < channels; ++c) {
                rhs[c](ca) += sample.weights[a] * values[c];
            }
            for (std::size_t b = 0; b < 3; ++b) {
                if (sample.weights[b] != 0.0) {
                    triplets.emplace_back(ca, col(sample.vertices[b]),
                                          sample.weights[a] * sample.weights[b]);
                }
            }
        }
    }
    const double h = mesh.meanEdgeLength() > 0.0 ? mesh.meanEdgeLength() : 1.0;
    const double bending = s.smoothness / (h * h);
    std::vector<std::pair<int, double>> row;
    for (int v = 0; v < n; ++v) {
        if (col(v) < 0 || !smoothnessRow(mesh, v, field.cut, row)) {
            continue;
        }
        row.emplace_back(v, -1.0);
        for (const auto& [a, wa] : row) {
            for (const auto& [b, wb] : row) {
                triplets.emplace_back(col(a), col(b), bending * wa * wb);
            }
        }
    }
    const double membrane = membraneWeight;
    for (const SurfaceEdge& e : mesh.edges()) {
        if (col(e.a) < 0 || !(e.length > 0.0)) {
            continue;
        }
        const double w = membrane / (e.length * e.length);
        triplets.emplace_back(col(e.a), col(e.a), w);
        triplets.emplace_back(col(e.b), col(e.b), w);
        triplets.emplace_back(col(e.a), col(e.b), -w);
        triplets.emplace_back(col(e.b), col(e.a), -w);
    }
    SparseMatrix matrix(unknowns, unknowns);
    matrix.setFromTriplets(triplets.begin(), triplets.end());
    triplets.clear();
    triplets.shrink_to_fit();

    // Conjugate gradients preconditioned by an incomplete Cholesky factorisation, started from
    // the time of every vertex's nearest data point.
    Eigen::ConjugateGradient<
        SparseMatrix, Eigen::Lower | Eigen::Upper,
        Eigen::IncompleteCholesky<double, Eigen::Lower, Eigen::AMDOrdering<int>>>
        solver;
    solver.setTolerance(solveTolerance);
    solver.setMaxIterations(std::max(1000, unknowns / 10));
    solver.compute(matrix);
    if (solver.info() != Eigen::Success) {
        throw RunError("The activation times could not be interpolated onto the mesh: the "
                       "preconditioner of the " +
                           std::to_string(unknowns) + " mesh times could not be built",
                       exitData);
    }
    std::vector<Eigen::VectorXd> solved;
    for (std::size_t c = 0; c < channels; ++c) {
        Eigen::VectorXd start(unknowns);
        for (int v = 0; v < n; ++v) {
            if (col(v) >= 0) {
                const double t = data.times[static_cast<std::size_t>(
                    nearest[static_cast<std::size_t>(v)].index)];
                start(col(v)) = !cycle.periodic ? t
                                : c == 0        ? std::cos(tau * t)
                                                : std::sin(tau * t);
            }
        }
        solved.push_back(solver.solveWithGuess(rhs[c], start));
        if (solver.info() != Eigen::Success) {
            throw RunError("The activation times could not be interpolated onto the mesh: the "
                           "solve of the " +
                               std::to_string(unknowns) + " mesh times did not converge",
                           exitData);
        }
    }
    for (int v = 0; v < n; ++v) {
        const int c = col(v);
        if (c < 0) {
            continue;
        }
        double t = solved[0](c);
        if (cycle.periodic) {
            t = cycle.wrap(std::atan2(solved[1](c), solved[0](c)) / tau);
        }
        field.times[static_cast<std::size_t>(v)] = t;
    }
    return field;
}
