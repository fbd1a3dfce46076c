#include "front/wavefront.h"

#include "core/lanes.h"
#include "core/neighbourGather.h"
#include "core/numeric.h"
#include "core/parallel.h"
#include "core/subsetGrid.h"

#include <algorithm>
#include <cmath>

namespace {

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

// A neighbour's arrows count a third of the point's own.
constexpr float neighbourFactor = 1.0f / 3.0f;
// The cell edge of the indexes that the parallel passes of createFront gather from: a quarter of
// the usual padding distance, so that the sources found for a cell of targets reach little
// beyond those that some target of the cell needs.
constexpr float gatherCellSize = 2.5f;
// Below this a whole arrow count stays exact in float arithmetic.
constexpr int exactCountLimit = 1 << 24;

// The arrow count of a point after `arrows` more arrows of factor f, the count held as an int
// to which each factor is added with truncation: k = trunc(k + f) per arrow. Below 2^24 a whole
// count plus a factor of 1 is exact and plus a third truncates back to the count, so only larger
// counts need the steps one by one.
int addArrowCounts(int k, float f, int arrows) {
    if (k >= 0 && f == 1.0f && arrows <= exactCountLimit - 1 - k) {
        return k + arrows;
    }
    if (k >= 0 && k < exactCountLimit && f == neighbourFactor) {
        return k;
    }
    for (int a = 0; a < arrows; ++a) {
        k = truncToInt(static_cast<float>(k) + f);
    }
    return k;
}
// Loops of this weight or more are drawn in the loop band but stay out of the wavefront.
constexpr float loopWeightLimit = 1000.0f;

// Unit vector perpendicular to `normal` towards the mesh point `across`, seen from `key`; the
// zero vector when there is no such point.
Vec3 binormalTowards(const Array2D<float>& coord, const float* normal, int key, int across) {
    if (across == -1) {
        return {0.0f, 0.0f, 0.0f};
    }
    const float* from = coord[key];
    const float* to = coord[across];
    Vec3 r{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const float angle = getAngle(normal, r.data());
    const float normalLength = hypot3(normal);
    const float rLength = hypot3(r.data());
    const float along = std::cos(angle) * rLength;
    for (int i = 0; i < 3; ++i) {
        r[at(i)] -= along * normal[i] / normalLength;
    }
    const float length = hypot3(r.data());
    return {r[0] / length, r[1] / length, r[2] / length};
}

} // namespace

Wavefront::Wavefront(int measuredPoints, int meshPoints, int cycleLength)
    : Front(measuredPoints, meshPoints, cycleLength) {}

Wavefront::LoopEdges Wavefront::collectLoopEdges(std::span<const Loop> loops) const {
    LoopEdges edges{std::vector<std::vector<int>>(at(measuredCount)),
                    std::vector<std::vector<float>>(at(measuredCount))};
    for (const Loop& loop : loops) {
        if (loop.getVariance() == -1.0f) {
            break;
        }
        const float weight = loop.getVariance() * loop.getIntervar() * 10000.0f;
        const int size = loop.getSize();
        for (int i = 0; i < size; ++i) {
            const int a = loop.getNode(i);
            const int b = loop.getNode((i + 1) % size);
            if (a < 0 || a >= measuredCount || b < 0 || b >= measuredCount) {
                continue;
            }
            edges.successors[at(a)].push_back(b);
            edges.weights[at(a)].push_back(weight);
        }
    }
    return edges;
}

void Wavefront::fillFromLoops(std::span<const Loop> loops) {
    const LoopEdges edges = collectLoopEdges(loops);
    clearEdges();
    for (int i = 0; i < measuredCount; ++i) {
        const std::vector<int>& successors = edges.successors[at(i)];
        for (std::size_t slot = 0; slot < successors.size(); ++slot) {
            addEdge(i, successors[slot], edges.weights[at(i)][slot]);
        }
    }
}

void Wavefront::fillFromGraphAndLoops(const Graph& wg, std::span<const Loop> loops) {
    const LoopEdges edges = collectLoopEdges(loops);
    clearEdges();
    const int graphSize = wg.getSize();
    for (int i = 0; i < measuredCount; ++i) {
        if (i < graphSize) {
            for (const Graph::Edge& edge : wg.edgeRow(i)) {
                if (edge.weight == 1 && edge.target < measuredCount) {
                    addEdge(i, edge.target, defaultWeight);
                }
            }
        }
        const std::vector<int>& successors = edges.successors[at(i)];
        for (std::size_t slot = 0; slot < successors.size(); ++slot) {
            const float weight = edges.weights[at(i)][slot];
            if (weight < loopWeightLimit) {
                addEdge(i, successors[slot], weight);
            }
        }
    }
}

// --- createFront -------------------------------------------------------------------------------

// The arrows of every mesh point whose target lies within padDistance, as vectors (target minus
// origin, the fourth lane 0), point by point in ascending order and each point's in slot order.
struct Wavefront::ArrowVectors {
    std::vector<int> start;
    std::vector<Lanes4> vectors;

    std::span<const Lanes4> of(int q) const {
        const int first = start[at(q)];
        return {vectors.data() + first, at(start[at(q) + 1] - first)};
    }
};

// Per mesh point, the sum of the arrows of pass 1, three components in the first three lanes,
// and the arrow count.
struct Wavefront::ArrowSums {
    explicit ArrowSums(int count)
        : sums(at(count), Lanes4{0.0f, 0.0f, 0.0f, 0.0f}), counts(at(count), 0) {}

    std::vector<Lanes4> sums;
    std::vector<int> counts;
    // The counts start at 0 and grow by whole arrows; while all of them stay below
    // exactCountLimit, a neighbour's third leaves them as they are.
    bool countsExact = true;
};

// The directions after pass 1, read by pass 2 so that it does not feed on itself: a copy of
// every record's vector and whether its length is 0.
struct Wavefront::DirectionCopy {
    std::vector<Vec3> directions;
    std::vector<unsigned char> zero;
    int zeroCount = 0;
};

// Per mesh point, the sum of its neighbours' directions in pass 2 and their number.
struct Wavefront::DirectionSums {
    explicit DirectionSums(int count)
        : sums(at(count), Vec3{0.0f, 0.0f, 0.0f}), counts(at(count), 0) {}

    // Adds `direction` to the sum of point i, x, y and z each onto its own sum, and counts it.
    void add(int i, const Vec3& direction) {
        Vec3& sum = sums[at(i)];
        sum[0] += direction[0];
        sum[1] += direction[1];
        sum[2] += direction[2];
        ++counts[at(i)];
    }

    std::vector<Vec3> sums;
    std::vector<int> counts;
};

void Wavefront::createFront(float padDistance) {
    const ArrowVectors arrows = gatherArrows(padDistance);
    const ArrowSums sums = sumArrowsAround(arrows, padDistance);
    writeArrowDirections(sums);
    meanOfNeighbourDirections(padDistance);
}

// Point by point, each point's arrows in slot order.
Wavefront::ArrowVectors Wavefront::gatherArrows(float padDistance) const {
    const Array2D<float>& points = *coord;
    ArrowVectors arrows{std::vector<int>(at(meshCount) + 1, 0), {}};
    for (int q = 0; q < meshCount; ++q) {
        const float* from = points[q];
        for (const int t : getArrows(q)) {
            if (euclideanDistance(points[t], from) < padDistance) {
                const float* to = points[t];
                arrows.vectors.push_back(
                    Lanes4{to[0] - from[0], to[1] - from[1], to[2] - from[2], 0.0f});
            }
        }
        arrows.start[at(q) + 1] = static_cast<int>(arrows.vectors.size());
    }
    return arrows;
}

bool Wavefront::timedNeighbours(int q, float padDistance, std::vector<int>& neighbours) const {
    neighbours.clear();
    bool self = false;
    visitMeshNeighbours(q, padDistance, [&](int i) {
        if (i == q) {
            self = !std::isnan(meshTimes[at(i)]);
        } else if (!std::isnan(meshTimes[at(i)])) {
            neighbours.push_back(i);
        }
    });
    return self;
}

namespace {

// Adds every vector of `arrows` to `sum`, in their order.
void addInOrder(Lanes4& sum, std::span<const Lanes4> arrows) {
    Lanes4 s = sum;
    for (const Lanes4& v : arrows) {
        s += v;
    }
    sum = s;
}

// Adds the vectors of `thirds`, in their order, to the sum of every point of `neighbours`.
// Eight neighbours at a time, so that their sums grow side by side in registers and each vector
// is read once per eight sums; every sum still receives the vectors in the same order.
void scatterInOrder(std::vector<Lanes4>& sums, std::span<const int> neighbours,
                    std::span<const Lanes4> thirds) {
    constexpr std::size_t block = 8;
    std::size_t n = 0;
    for (; n + block <= neighbours.size(); n += block) {
        Lanes4 s[block];
        for (std::size_t b = 0; b < block; ++b) {
            s[b] = sums[at(neighbours[n + b])];
        }
        for (const Lanes4& v : thirds) {
            for (std::size_t b = 0; b < block; ++b) {
                s[b] += v;
            }
        }
        for (std::size_t b = 0; b < block; ++b) {
            sums[at(neighbours[n + b])] = s[b];
        }
    }
    for (; n < neighbours.size(); ++n) {
        addInOrder(sums[at(neighbours[n])], thirds);
    }
}

} // namespace

Wavefront::ArrowSums Wavefront::sumArrowsAround(const ArrowVectors& arrows,
                                                float padDistance) const {
    // Every point i sums the arrows of the points q within padDistance (its own in full, the
    // others' by a third), q ascending and each q's arrows in slot order. Only points with
    // arrows contribute, so each of them hands its arrows to its neighbours, one neighbour after
    // the other: q ascending keeps every point's sum in that order. The three components are
    // added lane by lane, each lane the float sum the single components would give.
    // When every mesh point has a time, the shared table's row of q (ascending, q among them)
    // is the list of its timed neighbours as it stands, read in place around q; on several
    // threads, for ranges of targets side by side. Without the table, on several threads the
    // points with a time gather their sums instead, in the same order.
    const bool allTimed =
        std::none_of(meshTimes.begin(), meshTimes.end(), [](float t) { return std::isnan(t); });
    const NeighbourTable* const rows = allTimed ? neighbourRows(padDistance) : nullptr;
    if (rows != nullptr && arrows.vectors.size() < at(exactCountLimit)) {
        return handOnAlongRows(arrows, *rows, parallelForSpreads() ? 8 : 1);
    }
    if (parallelForSpreads()) {
        return gatherArrowsAround(arrows, padDistance);
    }
    ArrowSums out(meshCount);
    std::vector<int> neighbours;
    std::vector<Lanes4> thirds;
    const Lanes4 third = broadcast(neighbourFactor);
    for (int q = 0; q < meshCount; ++q) {
        const std::span<const Lanes4> own = arrows.of(q);
        if (own.empty()) {
            continue;
        }
        const int arrowCount = static_cast<int>(own.size());
        if (timedNeighbours(q, padDistance, neighbours)) {
            addInOrder(out.sums[at(q)], own);
            out.counts[at(q)] = addArrowCounts(out.counts[at(q)], 1.0f, arrowCount);
            out.countsExact = out.countsExact && out.counts[at(q)] < exactCountLimit;
        }
        thirds.clear();
        for (const Lanes4& v : own) {
            thirds.push_back(third * v);
        }
        scatterInOrder(out.sums, neighbours, thirds);
        if (!out.countsExact) {
            for (const int i : neighbours) {
                out.counts[at(i)] = addArrowCounts(out.counts[at(i)], neighbourFactor, arrowCount);
            }
        }
    }
    return out;
}

// The hand-on of sumArrowsAround along the shared table's rows, for `ranges` ranges of target
// points side by side: every range runs over all q ascending and takes the part of q's row that
// falls in it, so each sum receives the same vectors in the same order as in one pass. With
// fewer arrows than exactCountLimit in all, no count reaches it, and a count is its point's own
// arrows.
Wavefront::ArrowSums Wavefront::handOnAlongRows(const ArrowVectors& arrows,
                                                const NeighbourTable& rows, int ranges) const {
    ArrowSums out(meshCount);
    const int width = (meshCount + ranges - 1) / ranges;
    const Lanes4 third = broadcast(neighbourFactor);
    parallelFor(ranges, 1, [&](std::int64_t r) {
        const int low = static_cast<int>(r) * width;
        const int high = std::min(meshCount, low + width);
        std::vector<Lanes4> thirds;
        for (int q = 0; q < meshCount; ++q) {
            const std::span<const Lanes4> own = arrows.of(q);
            if (own.empty()) {
                continue;
            }
            const std::span<const int> row = rows.row(q);
            const auto first =
                low == 0 ? row.begin() : std::lower_bound(row.begin(), row.end(), low);
            const auto last =
                high == meshCount ? row.end() : std::lower_bound(first, row.end(), high);
            if (first == last) {
                continue;
            }
            const auto split = std::lower_bound(first, last, q);
            const bool self = split != last && *split == q;
            if (self) {
                addInOrder(out.sums[at(q)], own);
                out.counts[at(q)] = static_cast<int>(own.size());
            }
            thirds.clear();
            for (const Lanes4& v : own) {
                thirds.push_back(third * v);
            }
            scatterInOrder(out.sums, {first, split}, thirds);
            scatterInOrder(out.sums, {self ? split + 1 : split, last}, thirds);
        }
    });
    return out;
}

// Every point with a time sums the arrows of the points with arrows within padDistance, read from
// an index of those points in ascending order.
Wavefront::ArrowSums Wavefront::gatherArrowsAround(const ArrowVectors& arrows,
                                                   float padDistance) const {
    ArrowSums out(meshCount);
    // A third of every arrow, as a neighbour adds it, formed once.
    std::vector<Lanes4> thirds;
    thirds.reserve(arrows.vectors.size());
    const Lanes4 third = broadcast(neighbourFactor);
    for (const Lanes4& v : arrows.vectors) {
        thirds.push_back(third * v);
    }
    const SubsetGrid timed(*coord, meshCount, gatherCellSize,
                           [&](int i) { return !std::isnan(meshTimes[at(i)]); });
    const SubsetGrid bearing(*coord, meshCount, gatherCellSize,
                             [&](int q) { return !arrows.of(q).empty(); });
    forEachTargetWithSources(
        *coord, timed, bearing, padDistance, [&](int i, std::span<const int> around) {
            Lanes4 sum{0.0f, 0.0f, 0.0f, 0.0f};
            int k = 0;
            for (const int q : around) {
                const bool own = q == i;
                const std::span<const Lanes4> add =
                    own ? arrows.of(q)
                        : std::span<const Lanes4>(thirds).subspan(at(arrows.start[at(q)]),
                                                                  arrows.of(q).size());
                addInOrder(sum, add);
                k = addArrowCounts(k, own ? 1.0f : neighbourFactor, static_cast<int>(add.size()));
            }
            out.sums[at(i)] = sum;
            out.counts[at(i)] = k;
        });
    return out;
}

// The records of the points without a time keep what they hold.
void Wavefront::writeArrowDirections(const ArrowSums& sums) {
    for (int i = 0; i < meshCount; ++i) {
        if (!std::isnan(meshTimes[at(i)])) {
            const Lanes4& sum = sums.sums[at(i)];
            updateDirMesh(sum[0], sum[1], sum[2], sums.counts[at(i)], i);
        }
    }
}

Wavefront::DirectionCopy Wavefront::copyDirections() const {
    DirectionCopy copy{std::vector<Vec3>(at(meshCount)), std::vector<unsigned char>(at(meshCount)),
                       0};
    for (int i = 0; i < meshCount; ++i) {
        copy.directions[at(i)] = {dirMesh[i][0], dirMesh[i][1], dirMesh[i][2]};
        copy.zero[at(i)] = hypot3(copy.directions[at(i)].data()) == 0.0f;
        copy.zeroCount += copy.zero[at(i)] ? 1 : 0;
    }
    return copy;
}

void Wavefront::meanOfNeighbourDirections(float padDistance) {
    // Every sum runs over the neighbours in ascending order. It is gathered from the side with
    // fewer points: either the points without a direction each read their neighbours, or the
    // points with one each hand theirs on, q ascending, which keeps the same order. Either way
    // the other side is indexed on its own, so that a point meets only the neighbours of that
    // side. On several threads the points without a direction read theirs side by side (from
    // the shared table's rows when it holds them).
    const DirectionCopy before = copyDirections();
    if (before.zeroCount == 0 || before.zeroCount == meshCount) {
        return;
    }
    DirectionSums sums(meshCount);
    if (parallelForSpreads() && neighbourRows(padDistance) == nullptr) {
        gatherNeighbourDirections(before, padDistance, sums);
    } else if (parallelForSpreads() || before.zeroCount <= meshCount - before.zeroCount) {
        readNeighbourDirections(before, padDistance, sums);
    } else {
        handOnDirections(before, padDistance, sums);
    }
    for (int i = 0; i < meshCount; ++i) {
        if (before.zero[at(i)] && sums.counts[at(i)] > 0) {
            const Vec3& sum = sums.sums[at(i)];
            updateDirMesh(sum[0], sum[1], sum[2], sums.counts[at(i)], i);
        }
    }
}

// Each point without a direction adds the directions of its neighbours that have one, in
// ascending order: from the shared table's rows when it holds them, else from an index of those
// neighbours.
void Wavefront::readNeighbourDirections(const DirectionCopy& before, float padDistance,
                                        DirectionSums& sums) const {
    if (const NeighbourTable* rows = neighbourRows(padDistance)) {
        // The table's rows are ascending already; each point adds to its own sum only.
        parallelFor(meshCount, 256, [&](std::int64_t k) {
            const auto i = static_cast<int>(k);
            if (!before.zero[at(i)]) {
                return;
            }
            for (const int q : rows->row(i)) {
                if (!before.zero[at(q)]) {
                    sums.add(i, before.directions[at(q)]);
                }
            }
        });
        return;
    }
    const SubsetGrid directed(*coord, meshCount, padDistance / 4.0f,
                              [&](int q) { return before.zero[at(q)] == 0; });
    std::vector<int> nearby;
    for (int i = 0; i < meshCount; ++i) {
        if (!before.zero[at(i)]) {
            continue;
        }
        directed.withinRadius((*coord)[i], padDistance, false, nearby);
        for (const int q : nearby) {
            sums.add(i, before.directions[at(q)]);
        }
    }
}

// readNeighbourDirections for the cells of points without a direction in parallel: each adds to
// its own sum only.
void Wavefront::gatherNeighbourDirections(const DirectionCopy& before, float padDistance,
                                          DirectionSums& sums) const {
    const SubsetGrid undirected(*coord, meshCount, gatherCellSize,
                                [&](int i) { return before.zero[at(i)] != 0; });
    const SubsetGrid directed(*coord, meshCount, gatherCellSize,
                              [&](int q) { return before.zero[at(q)] == 0; });
    forEachTargetWithSources(*coord, undirected, directed, padDistance,
                             [&](int i, std::span<const int> around) {
                                 for (const int q : around) {
                                     sums.add(i, before.directions[at(q)]);
                                 }
                             });
}

// Each point with a direction, q ascending, adds it to the sums of its neighbours without one:
// from the shared table's rows when it holds them, else from an index of those neighbours.
void Wavefront::handOnDirections(const DirectionCopy& before, float padDistance,
                                 DirectionSums& sums) const {
    if (const NeighbourTable* rows = neighbourRows(padDistance)) {
        for (int q = 0; q < meshCount; ++q) {
            if (before.zero[at(q)]) {
                continue;
            }
            for (const int i : rows->row(q)) {
                if (before.zero[at(i)]) {
                    sums.add(i, before.directions[at(q)]);
                }
            }
        }
        return;
    }
    const SubsetGrid undirected(*coord, meshCount, padDistance / 4.0f,
                                [&](int i) { return before.zero[at(i)] != 0; });
    for (int q = 0; q < meshCount; ++q) {
        if (before.zero[at(q)]) {
            continue;
        }
        undirected.visitWithinRadius((*coord)[q], padDistance, false, [&](int i) {
            sums.add(i, before.directions[at(q)]);
            return true;
        });
    }
}

Mat3 Wavefront::localFrame(const Vec3& u, int key, const Vec3& center) const {
    Vec3 v = binormalTowards(*coord, u.data(), key, findNormalMeshKey(u.data(), key));
    Vec3 uv = normalVector(u.data(), v.data());
    checkRotDirection(u.data(), v.data(), uv.data(), center.data(), key, *coord);
    return toMatrix(u.data(), v.data(), uv.data());
}

MeshFields Wavefront::fields() const {
    MeshFields f;
    f.times = meshTimes;
    f.speeds.resize(at(meshCount));
    f.directions = Array2D<float>(meshCount, 3, 0.0f);
    for (int i = 0; i < meshCount; ++i) {
        f.speeds[at(i)] = speed[i][0];
        for (int k = 0; k < 3; ++k) {
            f.directions[i][k] = dirMesh[i][k];
        }
    }
    f.rocKeys = rocKeys;
    return f;
}

MeshFields Wavefront::createLoopband(std::span<const Loop> loops, const Parameters& p) {
    reset();
    rocKeys.clear();
    fillFromLoops(loops);
    layArrows();
    createFront(p.frontPadDistance);
    padAT();
    fillMesh(WIDTH);
    return fields();
}

MeshFields Wavefront::createLoopband(std::span<const Loop> loops, const Parameters& p,
                                     const Array2D<float>& timeData) {
    reset();
    rocKeys.clear();
    fillFromLoops(loops);
    layArrows();
    createFront(p.frontPadDistance);
    padAT(timeData);
    fillMesh(WIDTH);
    return fields();
}

MeshFields Wavefront::createWavefront(const Graph& graph, std::span<const Loop> loops,
                                      const Parameters& p) {
    reset();
    fillFromGraphAndLoops(graph, loops);
    layArrows();
    createFront(p.frontPadDistance);
    padAT();
    setRoc();
    fillMesh(p.frontPadDistance);
    return fields();
}

MeshFields Wavefront::createWavefront(const Graph& graph, std::span<const Loop> loops,
                                      const Parameters& p, const Array2D<float>& timeData) {
    reset();
    fillFromGraphAndLoops(graph, loops);
    layArrows();
    createFront(p.frontPadDistance);
    padAT(timeData);
    setRoc();
    fillMesh(p.frontPadDistance);
    return fields();
}
