#pragma once

#include "core/arrays.h"
#include "core/neighbourTable.h"
#include "core/spatialGrid.h"
#include "front/arrowLists.h"
#include "front/midpointTable.h"

#include <array>
#include <span>
#include <vector>

// Length of the chain that findUniformPaths returns: at most 9 mesh points and a -1 after them.
inline constexpr int chainLength = 10;
using Chain = std::array<int, chainLength>;

// The front grid: carries the activation pattern of a set of measured points over to a denser
// set of surface points, the mesh. Every measured point is mapped to its nearest mesh point,
// every activation edge between two measured points is laid onto the mesh as a short chain of
// mesh points along which times and speeds are interpolated, unassigned mesh points are filled
// from their nearest assigned neighbour, and every edge is recorded as arrows between mesh points
// from which the derived classes build a direction field.
//
// Two index spaces: measured points 0..measuredCount-1 and mesh points 0..meshCount-1. Lengths are
// in coordinate units, times in the unit of the activation times, speeds in length per time unit.
//
// Storage follows the data: edge and arrow lists grow per point without a capacity limit, and
// the distances between mesh points are computed on demand with euclideanDistance; a spatial
// index over the mesh answers the radius and nearest-point questions exactly as a linear scan in
// index order would (same comparisons, lowest index among equal distances).
//
// Ownership: the mesh coordinates given to `init` are borrowed; they must outlive the front and
// stay unchanged. Everything else is owned. A front is neither copied nor moved (its index and
// its coordinate view refer into it). One thread uses a front at a time.
class Front {
public:
    // `measuredPoints` measured points, `meshPoints` mesh points and the cycle length (-1 in the
    // time-series pipeline). The default weight of an edge (`defaultWeight`) is the period.
    Front(int measuredPoints, int meshPoints, int cycleLength);
    Front(const Front&) = delete;
    Front& operator=(const Front&) = delete;

    // Borrows the mesh coordinates (at least meshCount rows of 3), indexes them and copies the
    // first measuredCount activation times of `measuredAt` (fewer if it is shorter).
    void init(const Array2D<float>& meshCoord, std::span<const float> measuredAt);
    // The same with an array of at least measuredCount times (none for a null pointer).
    void init(const Array2D<float>& meshCoord, const float* measuredAt) {
        init(meshCoord,
             std::span<const float>(measuredAt, measuredAt != nullptr ? measuredCount : 0));
    }
    // Lets the front read the neighbourhoods of its mesh points from `table` (built over the
    // mesh rows that init borrows) instead of asking the mesh index each time; the results are
    // the same. The table must outlive the front; nullptr stops the sharing.
    void shareMeshNeighbours(const NeighbourTable* table) { sharedNeighbours = table; }
    // Lets the front read the midpoint searches of its edges from `table` (found on the mesh
    // rows that init borrows, for the mesh points that mapToMesh gives) instead of searching;
    // the results are the same, and an edge the table does not hold is searched. The table
    // must outlive the front; nullptr stops the sharing.
    void useMidpointTable(const MidpointTable* table) { midpoints = table; }
    // Empties the edge and arrow lists; times, speeds and directions stay.
    void reset();
    // Maps every measured point (rows of `measuredCoord`) to its nearest mesh point nearer than
    // 1000, or to mesh point 0 when there is none; a mesh point keeps the last measured point
    // mapped to it.
    void mapToMesh(const Array2D<float>& measuredCoord);

    // Interpolates activation times and speeds along the mesh chain of every edge, single map:
    // the successor's time is folded forward by whole periods and every time is taken modulo
    // the period.
    void padAT();
    // The same for a time window: the successor's time is the first of its two selected
    // activations (rows of `timeData`) later than the predecessor's time; no remainder is taken.
    void padAT(const Array2D<float>& timeData);
    // One pass of nearest-neighbour filling: every mesh point still at -1 takes the time and the
    // speed of its nearest assigned mesh point if that is nearer than `padDistance`.
    void fillMesh(float padDistance);
    // Lays every edge onto the mesh as four arrows carrying the edge's weight.
    void layArrows();
    // Appends the arrow `from` -> `to` (mesh points) with weight `weight`; an arrow with a
    // negative end is not laid.
    void setArrow(int from, int to, float weight);
    // Direction record of mesh point i: the sum (dx, dy, dz) divided by k (by 1 when k is 0),
    // its length (0 when k is 0) and the point's current time.
    void updateDirMesh(float dx, float dy, float dz, int k, int i);

    // The mesh point nearest the midpoint of two mesh points (nearer than 1000), or -1.
    int findFrontKey(int key1, int key2) const;
    // The mesh point nearest the midpoint of two mesh points if it is nearer than 5 and neither
    // it nor the two ends has a not-a-number time; else -1 (also for a -1 end).
    int getMinValueFront(int key1, int key2) const;
    // A chain of mesh points from k1 towards k2 by repeated halving: k1, then the distinct
    // intermediate points and k2, ended by -1. Only k1 when the midpoint has no valid point.
    Chain findUniformPaths(int k1, int k2) const;
    // What the midpoint searches of the edge k1 -> k2 (mesh points) find on the mesh alone.
    EdgeMidpoints edgeMidpoints(int k1, int k2) const;
    // The mesh point nearest `point` (nearer than 1000), or -1.
    int findClosestMeshKey(const float* point) const;
    // The nearest mesh point (nearer than 400, other than `key`) that lies roughly across
    // `normal` as seen from mesh point `key`: an angle above 60 and up to 90 degrees; -1 if none.
    int findNormalMeshKey(const float* normal, int key) const;
    // Mesh points within `radius` of `point` (strictly nearer, or also at exactly `radius` when
    // `inclusive`), ascending; `out` is cleared first.
    void meshPointsWithin(const float* point, float radius, bool inclusive,
                          std::vector<int>& out) const;
    // Calls `visit(i)` for the same mesh points in no particular order, until it returns false.
    template <typename Visit>
    void visitMeshPointsWithin(const float* point, float radius, bool inclusive,
                               Visit visit) const {
        meshIndex.visitWithinRadius(point, radius, inclusive, visit);
    }

    // Calls `visit(i)` for every mesh point i nearer than `radius` to mesh point q (q itself
    // included): in ascending order from the shared table when it holds that radius, otherwise
    // from the mesh index in no particular order.
    template <typename Visit>
    void visitMeshNeighbours(int q, float radius, Visit visit) const {
        if (const NeighbourTable* rows = neighbourRows(radius)) {
            for (const int i : rows->row(q)) {
                visit(i);
            }
            return;
        }
        visitMeshPointsWithin((*coord)[q], radius, false, [&](int i) {
            visit(i);
            return true;
        });
    }
    // The shared table when it holds the mesh points strictly nearer than `radius` to every
    // mesh point (rows ascending, each point in its own row), or nullptr.
    const NeighbourTable* neighbourRows(float radius) const {
        return sharedNeighbours != nullptr &&
                       sharedNeighbours->answers(*coord, meshCount, radius, false)
                   ? sharedNeighbours
                   : nullptr;
    }

    // Distance between two mesh points (-1000 before init).
    float getDistance(int i, int j) const;
    const Array2D<float>& getCoords() const { return *coord; }
    const float* getCoord(int i) const { return (*coord)[i]; }
    int getMeasuredCount() const { return measuredCount; }
    int getMeshCount() const { return meshCount; }
    int getPeriod() const { return period; }
    float getDefaultWeight() const { return defaultWeight; }
    float getMeshTime(int i) const { return meshTimes[static_cast<std::size_t>(i)]; }
    std::span<const float> getMeshTimes() const { return meshTimes; }
    float getMeasuredTime(int i) const { return measuredTimes[static_cast<std::size_t>(i)]; }
    const float* getSpeed(int i) const { return speed[i]; }
    const Array2D<float>& getSpeeds() const { return speed; }
    const float* getDirMesh(int i) const { return dirMesh[i]; }
    const Array2D<float>& getDirMeshes() const { return dirMesh; }
    int getMeasuredToMesh(int i) const { return measuredToMesh[static_cast<std::size_t>(i)]; }
    int getMeshToMeasured(int i) const { return meshToMeasured[static_cast<std::size_t>(i)]; }
    // The edges leaving measured point i: successors and their weights, slot by slot.
    std::span<const int> getSuccessors(int i) const {
        return edgeTargets[static_cast<std::size_t>(i)];
    }
    std::span<const float> getEdgeWeights(int i) const {
        return edgeWeights[static_cast<std::size_t>(i)];
    }
    // The arrows leaving mesh point i: targets and weights, slot by slot.
    std::span<const int> getArrows(int i) const { return arrowLists.targets(i); }
    std::span<const float> getArrowWeights(int i) const { return arrowLists.weights(i); }

protected:
    // Appends the edge `from` -> `to` of weight `weight` between measured points.
    void addEdge(int from, int to, float weight);
    // Empties the edge lists only.
    void clearEdges();

    float defaultWeight;
    // Per measured point: successors and the weights of those edges, same slot.
    std::vector<std::vector<int>> edgeTargets;
    std::vector<std::vector<float>> edgeWeights;
    // Per mesh point: arrow targets and the weights of those arrows, same slot.
    ArrowLists arrowLists;
    int measuredCount;
    int meshCount;
    int period;
    std::vector<int> measuredToMesh;
    std::vector<int> meshToMeasured;
    std::vector<float> measuredTimes;
    // -1 not yet assigned, not-a-number a scar point, otherwise the time.
    std::vector<float> meshTimes;
    // The mesh coordinates: the placeholder table of -1000 until init, then the borrowed rows.
    const Array2D<float>* coord;
    // Per mesh point: direction vector (0-2), its length (3), the time when it was set (4), 5-7
    // unused.
    Array2D<float> dirMesh;
    // Per mesh point: speed (0) and the weight of the edge that last set its time (1).
    Array2D<float> speed;
    SpatialGrid meshIndex;
    // The same mesh in finer cells, for the mesh point nearest a midpoint.
    SpatialGrid midpointIndex;
    // Borrowed neighbourhoods of the mesh points, or nullptr.
    const NeighbourTable* sharedNeighbours = nullptr;
    // Borrowed answers of the midpoint searches of the edges, or nullptr.
    const MidpointTable* midpoints = nullptr;

private:
    // The mesh point nearest the midpoint of mesh points key1 and key2 (both valid) within
    // `bound`, or -1.
    int nearestToMidpoint(int key1, int key2, float bound) const;
    // The table's answers for the edge of measured points from -> to, laid from mesh point k1 to
    // k2, or nullptr when there is no table or it holds no such edge.
    const EdgeMidpoints* knownMidpoints(int from, int to, int k1, int k2) const;
    // getMinValueFront, with the point nearest the midpoint within the chain bound, ignoring
    // times, from `nearest(key1, key2)`.
    template <typename Nearest>
    int timedMidpoint(int key1, int key2, Nearest nearest) const;
    // The seven points of the halving from k1 towards k2, in the order of EdgeMidpoints::chain:
    // `step(place, a, b)` for each, the pair made of k1, k2 and the points before it, -1 for a
    // pair with a -1 end; all -1 after a first step of -1.
    template <typename Step>
    static std::array<int, 7> halvingSteps(int k1, int k2, Step step);
    // The three arrow points of the edge k1 -> k2, in the order of EdgeMidpoints::arrows.
    std::array<int, 3> arrowKeys(int k1, int k2) const;
    // findUniformPaths with the halving's searches from `nearest(step, key1, key2)`, `step` the
    // place of the search in EdgeMidpoints::chain.
    template <typename Nearest>
    Chain halvedChain(int k1, int k2, Nearest nearest) const;
    // Step shared by both interpolations; `nextTime` gives the successor's time for the edge.
    template <typename NextTime, typename Claims, typename Wrap>
    void interpolate(NextTime nextTime, Claims claims, Wrap wrap);

    Array2D<float> placeholderCoord;
    bool initialised = false;
};
