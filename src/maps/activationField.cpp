#include "maps/activationField.h"

#include "core/disjointSets.h"
#include "core/parallel.h"
#include "maps/nearbyPoints.h"

#define EIGEN_DONT_PARALLELIZE
#include <Eigen/Dense>
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <numeric>
#include <queue>
#include <span>
#include <tuple>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double membraneWeight = 1e-7;
// Points closer than this (mm) are one place; the reach of the data in their spacings.
constexpr double samePlace = 0.5;
constexpr double reachSpacings = 2.0;
// The least sum of sample weights that holds a part of the mesh.
constexpr double heldByData = 1.0;
// Relative residual at which the conjugate gradients stop, and the largest a direct
// factorisation may leave.
constexpr double solveTolerance = 1e-8;
constexpr double directTolerance = 1e-6;

using SparseMatrix = Eigen::SparseMatrix<double>;
using Preconditioner = Eigen::IncompleteCholesky<double, Eigen::Lower, Eigen::AMDOrdering<int>>;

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

// The working space of smoothnessRow, kept by the caller from one vertex to the next.
struct RowScratch {
    std::vector<Point3> offsets;
    std::vector<Eigen::Vector3d> columns;
};

// The smoothness row of vertex v over its uncut neighbours: the weights w_u with
// T_v - sum_u w_u T_u; false when v keeps no uncut neighbour. The inverse-length weights are
// normalised and corrected by the least change that makes them reproduce linear functions in
// v's tangent plane. A vertex beside a cut edge, or with fewer than three neighbours (a tooth of
// a jagged rim, a flap of the mesh), keeps the plain normalised weights: its neighbours lie on
// one side of it, where the correction (or, without a row, the rows of its neighbours)
// extrapolates with weights that grow without bound and makes its time swing far beyond the
// data.
bool smoothnessRow(const SurfaceMesh& mesh, int v, const std::vector<char>& cut,
                   std::vector<std::pair<int, double>>& row, RowScratch& scratch) {
    row.clear();
    const std::span<const int> near = mesh.neighbours(v);
    const std::span<const int> edges = mesh.neighbourEdges(v);
    std::vector<Point3>& offsets = scratch.offsets;
    offsets.clear();
    double total = 0.0;
    bool besideCut = false;
    for (std::size_t k = 0; k < near.size(); ++k) {
        const auto e = static_cast<std::size_t>(edges[k]);
        besideCut = besideCut || cut[e];
        if (cut[e] || !(mesh.edges()[e].length > 0.0)) {
            continue;
        }
        row.emplace_back(near[k], 1.0 / mesh.edges()[e].length);
        total += row.back().second;
        offsets.push_back(sub(mesh.point(near[k]), mesh.point(v)));
    }
    if (row.empty()) {
        return false;
    }
    for (auto& entry : row) {
        entry.second /= total;
    }
    if (besideCut || row.size() < 3) {
        return true;
    }
    const auto frame = tangentFrame(mesh.normal(v));
    // Least change (weighted by the weights themselves) that gives sum w = 1 and
    // sum w (x_u - x_v) = 0 in the tangent plane: w = d + D C^T m with (C D C^T) m = b - C d.
    Eigen::Matrix3d cdc = Eigen::Matrix3d::Zero();
    Eigen::Vector3d residual(1.0, 0.0, 0.0);
    std::vector<Eigen::Vector3d>& columns = scratch.columns;
    columns.clear();
    for (std::size_t k = 0; k < row.size(); ++k) {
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

// Lists of (index, value) entries, one per mesh vertex, kept by blocks of `blockSize` vertices:
// one thread fills a block into one buffer of its own, so that a list costs no allocation of
// its own (the system's allocator, shared by the threads, would otherwise take a lock per list
// and serialise them).
class VertexLists {
public:
    using Entry = std::pair<int, double>;
    static constexpr int blockSize = 256;

    explicit VertexLists(int vertices)
        : blocks_(static_cast<std::size_t>((vertices + blockSize - 1) / blockSize)),
          begin_(static_cast<std::size_t>(vertices), 0),
          size_(static_cast<std::size_t>(vertices), 0) {}

    int blockCount() const { return static_cast<int>(blocks_.size()); }
    std::vector<Entry>& block(int b) { return blocks_[static_cast<std::size_t>(b)]; }
    // Marks the end of the list of `v`, which took the entries of its block from `begin` on.
    void close(int v, std::size_t begin) {
        const auto k = static_cast<std::size_t>(v);
        begin_[k] = begin;
        size_[k] = blocks_[k / blockSize].size() - begin;
    }
    std::span<Entry> of(int v) {
        const auto k = static_cast<std::size_t>(v);
        return {blocks_[k / blockSize].data() + begin_[k], size_[k]};
    }
    std::span<const Entry> of(int v) const {
        const auto k = static_cast<std::size_t>(v);
        return {blocks_[k / blockSize].data() + begin_[k], size_[k]};
    }

private:
    std::vector<std::vector<Entry>> blocks_;
    std::vector<std::size_t> begin_;
    std::vector<std::size_t> size_;
};

// The matrix of the solve, column by column (in parallel, by blocks of vertices):
// sum over the samples of w w^T (data), over the vertices with a smoothness row r of
// bending r r^T, and the membrane term over the uncut edges: `tension` per squared length on an
// edge with an end farther than `reach` from the data, else the small definite one. The terms of
// every entry are added in one fixed order (data by sample, smoothness by vertex, membrane by
// edge), so that the matrix is the same on any number of threads.
SparseMatrix assembleMatrix(const SurfaceMesh& mesh, std::span<const SurfaceSample> samples,
                            const std::vector<char>& cut, std::span<const double> distance,
                            double reach, const std::vector<int>& column, int unknowns,
                            double bending, double tension) {
    const int n = mesh.vertexCount();
    const auto col = [&](int v) { return column[static_cast<std::size_t>(v)]; };
    // The smoothness row of every vertex that has one, itself last with -1.
    VertexLists rows(n);
    RegionFailure rowFailure;
#pragma omp parallel
    {
        std::vector<std::pair<int, double>> row;
        RowScratch scratch;
#pragma omp for schedule(dynamic, 1)
        for (int b = 0; b < rows.blockCount(); ++b) {
            rowFailure.run([&] {
                std::vector<VertexLists::Entry>& entries = rows.block(b);
                const int last = std::min(n, (b + 1) * VertexLists::blockSize);
                for (int v = b * VertexLists::blockSize; v < last; ++v) {
                    const std::size_t begin = entries.size();
                    if (col(v) >= 0 && smoothnessRow(mesh, v, cut, row, scratch)) {
                        entries.insert(entries.end(), row.begin(), row.end());
                        entries.emplace_back(v, -1.0);
                    }
                    rows.close(v, begin);
                }
            });
        }
    }
    rowFailure.rethrow();
    // The samples on every vertex, ascending.
    std::vector<int> sampleStart(static_cast<std::size_t>(n) + 1, 0);
    const auto onVertex = [](const SurfaceSample& sample, std::size_t a) {
        if (sample.weights[a] == 0.0) {
            return false;
        }
        for (std::size_t k = 0; k < a; ++k) {
            if (sample.weights[k] != 0.0 && sample.vertices[k] == sample.vertices[a]) {
                return false;
            }
        }
        return true;
    };
    for (const SurfaceSample& sample : samples) {
        for (std::size_t a = 0; a < 3; ++a) {
            if (onVertex(sample, a)) {
                ++sampleStart[static_cast<std::size_t>(sample.vertices[a]) + 1];
            }
        }
    }
    std::partial_sum(sampleStart.begin(), sampleStart.end(), sampleStart.begin());
    std::vector<int> sampleOf(static_cast<std::size_t>(sampleStart.back()));
    {
        std::vector<int> fill(sampleStart.begin(), sampleStart.end() - 1);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            for (std::size_t a = 0; a < 3; ++a) {
                if (onVertex(samples[i], a)) {
                    const auto v = static_cast<std::size_t>(samples[i].vertices[a]);
                    sampleOf[static_cast<std::size_t>(fill[v]++)] = static_cast<int>(i);
                }
            }
        }
    }

    VertexLists columns(n);
    RegionFailure columnFailure;
#pragma omp parallel
    {
        std::vector<std::ptrdiff_t> where;
        std::vector<int> sources;
        columnFailure.run([&] { where.assign(static_cast<std::size_t>(unknowns), -1); });
#pragma omp for schedule(dynamic, 1)
        for (int block = 0; block < columns.blockCount(); ++block) {
            std::vector<VertexLists::Entry>& entries = columns.block(block);
            const int last = std::min(n, (block + 1) * VertexLists::blockSize);
            for (int u = block * VertexLists::blockSize; u < last; ++u) {
                const std::size_t begin = entries.size();
                columnFailure.run([&] {
                    if (col(u) < 0) {
                        return;
                    }
                    const auto add = [&](int r, double value) {
                        std::ptrdiff_t& slot = where[static_cast<std::size_t>(r)];
                        if (slot < 0) {
                            slot = static_cast<std::ptrdiff_t>(entries.size());
                            entries.emplace_back(r, value);
                        } else {
                            entries[static_cast<std::size_t>(slot)].second += value;
                        }
                    };
                    const auto vertex = static_cast<std::size_t>(u);
                    for (int k = sampleStart[vertex]; k < sampleStart[vertex + 1]; ++k) {
                        const SurfaceSample& sample = samples[static_cast<std::size_t>(
                            sampleOf[static_cast<std::size_t>(k)])];
                        for (std::size_t a = 0; a < 3; ++a) {
                            for (std::size_t b = 0; b < 3; ++b) {
                                if (sample.weights[a] != 0.0 && sample.weights[b] != 0.0 &&
                                    sample.vertices[b] == u && col(sample.vertices[a]) >= 0) {
                                    add(col(sample.vertices[a]),
                                        sample.weights[a] * sample.weights[b]);
                                }
                            }
                        }
                    }
                    // The rows that hold u: its own and those of its neighbours, by vertex.
                    sources.assign(mesh.neighbours(u).begin(), mesh.neighbours(u).end());
                    sources.insert(std::upper_bound(sources.begin(), sources.end(), u), u);
                    for (const int v : sources) {
                        const std::span<const VertexLists::Entry> row = rows.of(v);
                        const auto own =
                            std::find_if(row.begin(), row.end(),
                                         [u](const auto& entry) { return entry.first == u; });
                        if (own == row.end()) {
                            continue;
                        }
                        const double wb = own->second;
                        for (const auto& [a, wa] : row) {
                            add(col(a), bending * wa * wb);
                        }
                    }
                    for (const int e : mesh.neighbourEdges(u)) {
                        const SurfaceEdge& edge = mesh.edges()[static_cast<std::size_t>(e)];
                        if (cut[static_cast<std::size_t>(e)] || col(edge.a) < 0 ||
                            col(edge.b) < 0 || !(edge.length > 0.0)) {
                            continue;
                        }
                        const bool far = !(distance[static_cast<std::size_t>(edge.a)] <= reach) ||
                                         !(distance[static_cast<std::size_t>(edge.b)] <= reach);
                        const double w =
                            (far ? tension : membraneWeight) / (edge.length * edge.length);
                        add(col(u), w);
                        add(col(edge.a == u ? edge.b : edge.a), -w);
                    }
                    const auto own = entries.begin() + static_cast<std::ptrdiff_t>(begin);
                    for (auto entry = own; entry != entries.end(); ++entry) {
                        where[static_cast<std::size_t>(entry->first)] = -1;
                    }
                    std::sort(own, entries.end());
                });
                columns.close(u, begin);
            }
        }
    }
    columnFailure.rethrow();

    SparseMatrix matrix(unknowns, unknowns);
    std::size_t nonZeros = 0;
    for (int u = 0; u < n; ++u) {
        nonZeros += columns.of(u).size();
    }
    matrix.resizeNonZeros(static_cast<Eigen::Index>(nonZeros));
    int* outer = matrix.outerIndexPtr();
    int* inner = matrix.innerIndexPtr();
    double* values = matrix.valuePtr();
    std::size_t at = 0;
    outer[0] = 0;
    for (int u = 0; u < n; ++u) {
        if (col(u) < 0) {
            continue;
        }
        for (const auto& [r, value] : columns.of(u)) {
            inner[at] = r;
            values[at] = value;
            ++at;
        }
        outer[col(u) + 1] = static_cast<int>(at);
    }
    return matrix;
}

// For every vertex, the time of the nearest measured point along the mesh edges (from the
// vertices that carry a sample, at their distance from it; ties broken by the sample's index),
// or NaN where no edge leads to data.
std::vector<double> nearestDataAlongSurface(const SurfaceMesh& mesh, const SurfaceData& data) {
    const auto n = static_cast<std::size_t>(mesh.vertexCount());
    std::vector<double> reach(n, std::numeric_limits<double>::infinity());
    std::vector<int> source(n, -1);
    using Entry = std::tuple<double, int, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (std::size_t i = 0; i < data.samples.size(); ++i) {
        const SurfaceSample& sample = data.samples[i];
        for (std::size_t a = 0; a < 3; ++a) {
            if (sample.weights[a] != 0.0) {
                const int v = sample.vertices[a];
                queue.emplace(norm(sub(mesh.point(v), sample.position)), static_cast<int>(i), v);
            }
        }
    }
    std::vector<double> times(n, notANumber);
    while (!queue.empty()) {
        const auto [d, i, v] = queue.top();
        queue.pop();
        const auto k = static_cast<std::size_t>(v);
        if (source[k] >= 0) {
            continue;
        }
        source[k] = i;
        reach[k] = d;
        times[k] = data.times[static_cast<std::size_t>(i)];
        const std::span<const int> near = mesh.neighbours(v);
        const std::span<const int> edges = mesh.neighbourEdges(v);
        for (std::size_t j = 0; j < near.size(); ++j) {
            const double next = d + mesh.edges()[static_cast<std::size_t>(edges[j])].length;
            if (source[static_cast<std::size_t>(near[j])] < 0 &&
                next < reach[static_cast<std::size_t>(near[j])]) {
                reach[static_cast<std::size_t>(near[j])] = next;
                queue.emplace(next, i, near[j]);
            }
        }
    }
    return times;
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

    // The parts of the mesh that the uncut edges join: a part that holds data is solved; a part
    // that the cuts separate from every point takes the time of its nearest data along the
    // surface, and a part of the mesh that no edge joins to data keeps NaN.
    DisjointSets parts(static_cast<std::size_t>(n));
    for (std::size_t e = 0; e < field.cut.size(); ++e) {
        const SurfaceEdge& edge = mesh.edges()[e];
        if (!field.cut[e] && edge.length > 0.0) {
            parts.join(edge.a, edge.b);
        }
    }
    // A part is held by its data when the samples' weights on its vertices add up to a point's
    // worth at least: a part held only by a sliver of a point's triangle (a vertex the cuts
    // isolate, with 0.1 of a point on it) would have to take that point's misfit ten times over.
    std::vector<double> held(static_cast<std::size_t>(n), 0.0);
    for (const SurfaceSample& sample : data.samples) {
        for (std::size_t a = 0; a < 3; ++a) {
            if (sample.weights[a] != 0.0) {
                held[static_cast<std::size_t>(parts.find(sample.vertices[a]))] += sample.weights[a];
            }
        }
    }
    std::vector<int> column(static_cast<std::size_t>(n), -1);
    int unknowns = 0;
    for (int v = 0; v < n; ++v) {
        if (held[static_cast<std::size_t>(parts.find(v))] >= heldByData) {
            column[static_cast<std::size_t>(v)] = unknowns++;
        }
    }
    const auto col = [&](int v) { return column[static_cast<std::size_t>(v)]; };
    if (unknowns < n) {
        const std::vector<double> nearestTimes = nearestDataAlongSurface(mesh, data);
        for (int v = 0; v < n; ++v) {
            if (col(v) < 0) {
                field.times[static_cast<std::size_t>(v)] =
                    nearestTimes[static_cast<std::size_t>(v)];
            }
        }
    }

    const std::size_t channels = cycle.periodic ? 2 : 1;
    std::vector<Eigen::VectorXd> rhs(channels, Eigen::VectorXd::Zero(unknowns));
    const double tau = 2.0 * std::numbers::pi / (cycle.periodic ? cycle.cycleLength : 1.0);
    // The channel values of a time.
    const auto channelValues = [&](double t) {
        return std::array<double, 2>{cycle.periodic ? std::cos(tau * t) : t,
                                     cycle.periodic ? std::sin(tau * t) : 0.0};
    };
    for (std::size_t i = 0; i < data.samples.size(); ++i) {
        const SurfaceSample& sample = data.samples[i];
        // The vertices of the sample that are not solved keep their times: they leave the
        // sample's misfit as known values.
        std::array<double, 2> values = channelValues(data.times[i]);
        for (std::size_t a = 0; a < 3; ++a) {
            if (sample.weights[a] != 0.0 && col(sample.vertices[a]) < 0) {
                const std::array<double, 2> known =
                    channelValues(field.times[static_cast<std::size_t>(sample.vertices[a])]);
                for (std::size_t c = 0; c < channels; ++c) {
                    values[c] -= sample.weights[a] * known[c];
                }
            }
        }
        for (std::size_t a = 0; a < 3; ++a) {
            if (sample.weights[a] == 0.0 || col(sample.vertices[a]) < 0) {
                continue;
            }
            const int ca = col(sample.vertices[a]);
            for (std::size_t c = 0; c < channels; ++c) {
                rhs[c](ca) += sample.weights[a] * values[c];
            }
        }
    }
    const double h = mesh.meanEdgeLength() > 0.0 ? mesh.meanEdgeLength() : 1.0;
    // Where the data hold the field: within twice the points' spacing, at least
    // s.extrapolationReach mm.
    const double reach =
        std::max(s.extrapolationReach, reachSpacings * medianSpacing(data.points, samePlace));
    const SparseMatrix matrix =
        assembleMatrix(mesh, data.samples, field.cut, field.distance, reach, column, unknowns,
                       s.smoothness / (h * h), s.tension * s.smoothness + membraneWeight);

    // Conjugate gradients preconditioned by an incomplete Cholesky factorisation, started from
    // the time of every vertex's nearest data point. The channels of a periodic map (cosine and
    // sine) are solved as tasks of their own, which go to different threads when run inside a
    // parallel region. Both read the one preconditioner through Eigen's conjugate gradient
    // routine, on the matrix's row-major view (its transpose) as Eigen::ConjugateGradient runs
    // it; each gives the same result wherever it runs. A channel that does not reach the
    // tolerance (a system close to singular: parts of the mesh held by few points) is solved
    // again by a sparse direct factorisation.
    std::vector<Eigen::VectorXd> solved(channels);
    std::vector<char> converged(channels, 0);
    Preconditioner preconditioner;
    preconditioner.compute(matrix);
    if (preconditioner.info() == Eigen::Success) {
        // An exception must not leave a task (that ends the program): each channel keeps its
        // own.
        std::vector<std::exception_ptr> failures(channels);
        for (std::size_t c = 0; c < channels; ++c) {
#pragma omp task default(shared) firstprivate(c)
            try {
                Eigen::VectorXd x(unknowns);
                for (int v = 0; v < n; ++v) {
                    if (col(v) >= 0) {
                        const double t = data.times[static_cast<std::size_t>(
                            nearest[static_cast<std::size_t>(v)].index)];
                        x(col(v)) = !cycle.periodic ? t
                                    : c == 0        ? std::cos(tau * t)
                                                    : std::sin(tau * t);
                    }
                }
                Eigen::Index iterations = std::max(1000, unknowns / 10);
                double error = solveTolerance;
                Eigen::internal::conjugate_gradient(matrix.transpose(), rhs[c], x, preconditioner,
                                                    iterations, error);
                converged[c] = error <= solveTolerance && x.allFinite() ? 1 : 0;
                solved[c] = std::move(x);
            } catch (...) {
                failures[c] = std::current_exception();
            }
        }
#pragma omp taskwait
        for (const std::exception_ptr& failure : failures) {
            if (failure) {
                std::rethrow_exception(failure);
            }
        }
    }
    if (std::count(converged.begin(), converged.end(), 0) > 0) {
        const Eigen::SimplicialLDLT<SparseMatrix, Eigen::Lower, Eigen::AMDOrdering<int>> direct(
            matrix);
        for (std::size_t c = 0; c < channels; ++c) {
            if (converged[c]) {
                continue;
            }
            if (direct.info() == Eigen::Success) {
                solved[c] = direct.solve(rhs[c]);
            }
            if (direct.info() != Eigen::Success || !solved[c].allFinite() ||
                !((matrix * solved[c] - rhs[c]).norm() <= directTolerance * rhs[c].norm())) {
                throw UnsolvedFields("the solve of the " + std::to_string(unknowns) +
                                     " mesh times did not converge, neither by conjugate "
                                     "gradients nor by a direct factorisation");
            }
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
