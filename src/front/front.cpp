#include "front/front.h"

#include "core/activationTime.h"
#include "core/geometry.h"
#include "core/numeric.h"
#include "core/parallel.h"
#include "core/subsetGrid.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

// Cell edge of the mesh index: about the radius of the fronts' neighbourhood queries (5 for the
// chain midpoints, 10 for the padding, 15 for the rotation measure).
constexpr float meshCellSize = 2.5f;
// Cell edge of the second mesh index, for the searches whose answer lies about a vertex spacing
// away (the mesh point nearest the midpoint of two mesh points): a few points per cell.
constexpr float midpointCellSize = 1.0f;
// Searches for a mesh point near a given point look no farther than this.
constexpr float nearestBound = 1000.0f;
// A chain point must lie nearer than this to the midpoint it stands for.
constexpr float chainBound = 5.0f;
// The search for a point across the propagation direction looks no farther than this.
constexpr float normalKeyBound = 400.0f;

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

} // namespace

Front::Front(int measuredPoints, int meshPoints, int cycleLength)
    : defaultWeight(static_cast<float>(cycleLength)), edgeTargets(at(std::max(measuredPoints, 0))),
      edgeWeights(at(std::max(measuredPoints, 0))), arrowLists(meshPoints),
      measuredCount(std::max(measuredPoints, 0)), meshCount(std::max(meshPoints, 0)),
      period(cycleLength), measuredToMesh(at(measuredCount), -1), meshToMeasured(at(meshCount), -1),
      measuredTimes(at(measuredCount), -1.0f), meshTimes(at(meshCount), -1.0f), coord(nullptr),
      dirMesh(meshCount, 8, 0.0f), speed(meshCount, 2, 0.0f),
      placeholderCoord(meshCount, 3, -1000.0f) {
    coord = &placeholderCoord;
    for (int i = 0; i < meshCount; ++i) {
        speed[i][1] = defaultWeight;
    }
}

void Front::init(const Array2D<float>& meshCoord, std::span<const float> measuredAt) {
    assert(meshCoord.rows() >= meshCount && (meshCount == 0 || meshCoord.cols() >= 3));
    coord = &meshCoord;
    meshIndex = SpatialGrid(meshCoord, meshCount, meshCellSize);
    midpointIndex = SpatialGrid(meshCoord, meshCount, midpointCellSize);
    const std::size_t count = std::min(measuredAt.size(), at(measuredCount));
    std::copy_n(measuredAt.begin(), count, measuredTimes.begin());
    initialised = true;
}

void Front::clearEdges() {
    for (std::size_t i = 0; i < edgeTargets.size(); ++i) {
        edgeTargets[i].clear();
        edgeWeights[i].clear();
    }
}

void Front::reset() {
    clearEdges();
    arrowLists.clear();
}

void Front::addEdge(int from, int to, float weight) {
    edgeTargets[at(from)].push_back(to);
    edgeWeights[at(from)].push_back(weight);
}

void Front::mapToMesh(const Array2D<float>& measuredCoord) {
    if (meshCount == 0) {
        // Nothing to map onto: every measured point stays unmapped and its edges are skipped.
        return;
    }
    for (int i = 0; i < measuredCount; ++i) {
        const int nearest = meshIndex.nearest(measuredCoord[i], nearestBound);
        const int key = nearest == -1 ? 0 : nearest;
        measuredToMesh[at(i)] = key;
        meshToMeasured[at(key)] = i;
    }
}

int Front::nearestToMidpoint(int key1, int key2, float bound) const {
    const Vec3 middle = getMean((*coord)[key1], (*coord)[key2]);
    return midpointIndex.nearest(middle.data(), bound);
}

const EdgeMidpoints* Front::knownMidpoints(int from, int to, int k1, int k2) const {
    if (midpoints == nullptr || !midpoints->serves(*coord, meshCount)) {
        return nullptr;
    }
    const EdgeMidpoints* known = midpoints->find(from, to);
    // The table answers for the mesh points its own mapping gave.
    return known != nullptr && known->from == k1 && known->to == k2 ? known : nullptr;
}

int Front::findFrontKey(int key1, int key2) const {
    if (key1 < 0 || key2 < 0) {
        return -1;
    }
    return nearestToMidpoint(key1, key2, nearestBound);
}

template <typename Nearest>
int Front::timedMidpoint(int key1, int key2, Nearest nearest) const {
    if (key1 < 0 || key2 < 0) {
        return -1;
    }
    if (std::isnan(meshTimes[at(key1)]) || std::isnan(meshTimes[at(key2)]) || meshCount <= 0) {
        return -1;
    }
    const int found = nearest(key1, key2);
    if (found != -1 && !std::isnan(meshTimes[at(found)])) {
        return found;
    }
    return -1;
}

int Front::getMinValueFront(int key1, int key2) const {
    // The nearest point within the chain bound is the nearest point of all whenever that one
    // lies within the bound, ties included.
    return timedMidpoint(key1, key2,
                         [&](int a, int b) { return nearestToMidpoint(a, b, chainBound); });
}

int Front::findClosestMeshKey(const float* point) const {
    return meshIndex.nearest(point, nearestBound);
}

int Front::findNormalMeshKey(const float* normal, int key) const {
    if (meshCount <= 0) {
        return -1;
    }
    const float* origin = (*coord)[key];
    return meshIndex.nearest(origin, normalKeyBound, [&](int i) {
        if (i == key) {
            return false;
        }
        const float* p = (*coord)[i];
        const Vec3 r{p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
        const float cosine = std::cos(getAngle(normal, r.data()));
        return cosine >= 0.0f && cosine < 0.5f;
    });
}

void Front::meshPointsWithin(const float* point, float radius, bool inclusive,
                             std::vector<int>& out) const {
    meshIndex.withinRadius(point, radius, inclusive, out);
}

float Front::getDistance(int i, int j) const {
    if (!initialised) {
        return -1000.0f;
    }
    return euclideanDistance((*coord)[i], (*coord)[j]);
}

template <typename Step>
std::array<int, 7> Front::halvingSteps(int k1, int k2, Step step) {
    std::array<int, 7> s;
    s.fill(-1);
    s[0] = step(0, k1, k2);
    if (s[0] == -1) {
        return s;
    }
    s[1] = step(1, k1, s[0]);
    s[2] = step(2, s[0], k2);
    s[3] = step(3, k1, s[1]);
    s[4] = step(4, s[1], s[0]);
    s[5] = step(5, s[0], s[2]);
    s[6] = step(6, s[2], k2);
    return s;
}

std::array<int, 3> Front::arrowKeys(int k1, int k2) const {
    const int keyM = findFrontKey(k1, k2);
    return {keyM, findFrontKey(k1, keyM), findFrontKey(keyM, k2)};
}

EdgeMidpoints Front::edgeMidpoints(int k1, int k2) const {
    EdgeMidpoints found;
    found.from = k1;
    found.to = k2;
    if (meshCount <= 0) {
        return found;
    }
    found.chain = halvingSteps(k1, k2, [&](int, int a, int b) {
        return a < 0 || b < 0 ? -1 : nearestToMidpoint(a, b, chainBound);
    });
    found.arrows = arrowKeys(k1, k2);
    return found;
}

Chain Front::findUniformPaths(int k1, int k2) const {
    return halvedChain(k1, k2,
                       [&](int, int a, int b) { return nearestToMidpoint(a, b, chainBound); });
}

// Every search of the halving asks for a pair whose ends the searches before it found on the mesh
// alone, or else one end is -1 and the search is not made: so the answers of EdgeMidpoints,
// filtered by the times, are the answers the searches give.
template <typename Nearest>
Chain Front::halvedChain(int k1, int k2, Nearest nearest) const {
    Chain chain;
    chain.fill(-1);
    chain[0] = k1;
    const std::array<int, 7> s = halvingSteps(k1, k2, [&](int place, int a, int b) {
        return timedMidpoint(a, b, [&](int x, int y) { return nearest(place, x, y); });
    });
    if (s[0] == -1) {
        return chain;
    }
    // Along the segment: m11, m1, m12, m, m21, m2, m22, then k2.
    const int candidates[] = {s[3], s[1], s[4], s[0], s[5], s[2], s[6], k2};
    int count = 1;
    int last = k1;
    for (const int candidate : candidates) {
        if (candidate != -1 && candidate != last) {
            chain[at(count++)] = candidate;
            last = candidate;
        }
    }
    return chain;
}

template <typename NextTime, typename Claims, typename Wrap>
void Front::interpolate(NextTime nextTime, Claims claims, Wrap wrap) {
    for (int key1 = 0; key1 < measuredCount; ++key1) {
        const std::vector<int>& successors = edgeTargets[at(key1)];
        for (std::size_t slot = 0; slot < successors.size(); ++slot) {
            const int key2 = successors[slot];
            const float weight = edgeWeights[at(key1)][slot];
            const float atKey1 = measuredTimes[at(key1)];
            const float atKey2 = nextTime(key2, truncToInt(atKey1));
            const int k1 = measuredToMesh[at(key1)];
            const int k2 = measuredToMesh[at(key2)];
            if (k1 < 0 || k2 < 0 || k1 == k2) {
                continue;
            }
            const EdgeMidpoints* known = knownMidpoints(key1, key2, k1, k2);
            const Chain chain =
                known != nullptr
                    ? halvedChain(k1, k2,
                                  [known](int place, int, int) { return known->chain[at(place)]; })
                    : findUniformPaths(k1, k2);
            meshTimes[at(k1)] = atKey1;
            if (chain[1] == -1) {
                continue;
            }
            // An edge without a time difference (no later activation of the successor, or a
            // missing time) leaves its chain points as they are.
            const float timeDifference = atKey2 - atKey1;
            if (std::isnan(timeDifference)) {
                continue;
            }
            float length = 0.0f;
            for (int l = 1; chain[at(l)] != -1; ++l) {
                length += getDistance(chain[at(l - 1)], chain[at(l)]);
            }
            for (int l = 1; chain[at(l)] != -1; ++l) {
                const int previous = chain[at(l - 1)];
                const int point = chain[at(l)];
                if (!claims(speed[point][1], weight)) {
                    continue;
                }
                const float step = getDistance(previous, point);
                speed[point][1] = weight;
                const float dt = step / length * timeDifference;
                meshTimes[at(point)] =
                    static_cast<float>(wrap(truncToInt(dt + meshTimes[at(previous)])));
                speed[point][0] = step / dt;
            }
        }
    }
}

void Front::padAT() {
    const float openWeight = static_cast<float>(period);
    const int cycle = period;
    interpolate([&](int key2, int time) { return checkData(measuredTimes[at(key2)], time, cycle); },
                [openWeight](float stored, float weight) {
                    return stored >= openWeight || stored > weight;
                },
                [cycle](int time) {
                    // The remainder keeps the sign of the time; a period of 0 has none.
                    if (cycle == 0) {
                        return time;
                    }
                    return static_cast<int>(static_cast<long long>(time) % cycle);
                });
}

void Front::padAT(const Array2D<float>& timeData) {
    interpolate([&](int key2, int time) { return checkData(timeData[key2], time); },
                [](float stored, float weight) { return stored == -1.0f || stored > weight; },
                [](int time) { return time; });
}

void Front::fillMesh(float padDistance) {
    // The sources are the mesh points with a time as they stand before the pass: an index of
    // those alone finds the nearest one with work that follows the sources near the point, not
    // the mesh.
    bool open = false;
    for (int i = 0; i < meshCount && !open; ++i) {
        open = meshTimes[at(i)] == -1.0f;
    }
    if (!open) {
        return;
    }
    const SubsetGrid sources(*coord, meshCount, meshCellSize, [&](int j) {
        const float t = meshTimes[at(j)];
        return t != -1.0f && !std::isnan(t);
    });
    if (sources.members().empty()) {
        return;
    }
    // The points side by side: each writes only its own time and speed and reads those of
    // sources, which the pass does not change.
    std::vector<float> filled = meshTimes;
    parallelFor(meshCount, 256, [&](std::int64_t k) {
        const auto i = static_cast<int>(k);
        if (meshTimes[at(i)] != -1.0f) {
            return;
        }
        const int source = sources.nearest((*coord)[i], padDistance);
        if (source != -1) {
            filled[at(i)] = meshTimes[at(source)];
            speed[i][0] = speed[source][0];
        }
    });
    meshTimes = std::move(filled);
}

void Front::setArrow(int from, int to, float weight) {
    if (from < 0 || to < 0) {
        return;
    }
    arrowLists.add(from, to, weight);
}

void Front::layArrows() {
    // Four arrows per edge at most.
    std::size_t edges = 0;
    for (const std::vector<int>& successors : edgeTargets) {
        edges += successors.size();
    }
    arrowLists.reserve(4 * edges);
    for (int i = 0; i < measuredCount; ++i) {
        const std::vector<int>& successors = edgeTargets[at(i)];
        for (std::size_t slot = 0; slot < successors.size(); ++slot) {
            const float weight = edgeWeights[at(i)][slot];
            const int k1 = measuredToMesh[at(i)];
            const int k2 = measuredToMesh[at(successors[slot])];
            if (k1 < 0 || k2 < 0) {
                continue;
            }
            const EdgeMidpoints* known = knownMidpoints(i, successors[slot], k1, k2);
            const auto [keyM, keyM1, keyM2] = known != nullptr ? known->arrows : arrowKeys(k1, k2);
            setArrow(k1, keyM1, weight);
            setArrow(keyM1, keyM, weight);
            setArrow(keyM, keyM2, weight);
            setArrow(keyM2, k2, weight);
        }
    }
}

void Front::updateDirMesh(float dx, float dy, float dz, int k, int i) {
    const float divisor = static_cast<float>(k != 0 ? k : 1);
    float* record = dirMesh[i];
    record[0] = dx / divisor;
    record[1] = dy / divisor;
    record[2] = dz / divisor;
    record[3] = k != 0 ? hypot3(record[0], record[1], record[2]) : 0.0f;
    record[4] = meshTimes[at(i)];
}
