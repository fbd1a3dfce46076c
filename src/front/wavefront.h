#pragma once

#include "core/arrays.h"
#include "core/geometry.h"
#include "detect/loop.h"
#include "front/front.h"
#include "front/meshFields.h"
#include "graph/graph.h"
#include "settings/parameters.h"

#include <span>
#include <vector>

// Band width of the loop band: one filling pass of this reach around the loop paths.
inline constexpr float WIDTH = 3.0f;

// The display fields after the loop search: the loop band (times, speeds and directions along
// the detected loops only) and the wavefront (the same for the whole activation graph with the
// loop edges added, plus the ROC keys: the mesh points near which the propagation direction
// turns by more than 100 degrees within a short distance ahead).
//
// A pipeline builds the loop band, writes it, then builds the wavefront on the same object:
// times, speeds and edge weights carry over from the first build to the second (a point set by a
// loop keeps its time against a graph edge of higher weight), directions do not.
//
// Loops come as a list that ends at its first record of variance -1 (the empty record that ends
// every list of loops) or at the end of the span; their node indices are measured points of this
// front. The graph and the loops are only borrowed for a call. Each build returns the fields it
// leaves on the mesh.
class Wavefront : public Front {
public:
    Wavefront(int measuredPoints, int meshPoints, int cycleLength);

    // Loop band of a single map.
    MeshFields createLoopband(std::span<const Loop> loops, const Parameters& p);
    // Loop band of a time window: every successor's time comes from `timeData`, the two
    // selected activations per measured point (#P by 2).
    MeshFields createLoopband(std::span<const Loop> loops, const Parameters& p,
                              const Array2D<float>& timeData);
    // Wavefront of a single map and of a time window.
    MeshFields createWavefront(const Graph& graph, std::span<const Loop> loops,
                               const Parameters& p);
    MeshFields createWavefront(const Graph& graph, std::span<const Loop> loops, const Parameters& p,
                               const Array2D<float>& timeData);

    // The edge lists from the loops: every loop edge a -> b (closing from the last node back to
    // the first) with the loop's weight variance x intervar x 10000.
    void fillFromLoops(std::span<const Loop> loops);
    // The edge lists from the graph (edges of value 1, ascending, with the default weight) and,
    // after them, the edges of every loop whose weight is below 1000.
    void fillFromGraphAndLoops(const Graph& wg, std::span<const Loop> loops);
    // The fields as the last build left them.
    MeshFields fields() const;
    // Direction records from the arrows: per mesh point the mean of its own arrows plus a third
    // of its neighbours' arrows within `padDistance`; points left without a direction take the
    // plain mean direction of their neighbours.
    void createFront(float padDistance);
    // Marks the ROC keys.
    void setRoc();
    // The rotation of the local frame around the unit direction `u` at mesh point `key`, its
    // normal turned away from `center`.
    Mat3 localFrame(const Vec3& u, int key, const Vec3& center) const;

    // 1 for a mesh point marked by the rotation measure, -1 otherwise (-1 before any wavefront
    // build).
    int getRocKey(int i) const {
        return rocKeys.empty() ? -1 : rocKeys[static_cast<std::size_t>(i)];
    }
    std::span<const int> getRocKeys() const { return rocKeys; }

protected:
    // Per measured point, the loop successors and their loop weights, in loop order.
    struct LoopEdges {
        std::vector<std::vector<int>> successors;
        std::vector<std::vector<float>> weights;
    };
    LoopEdges collectLoopEdges(std::span<const Loop> loops) const;

    std::vector<int> rocKeys;

private:
    // The passes of createFront, in this order.
    struct ArrowVectors;
    struct ArrowSums;
    struct DirectionCopy;
    struct DirectionSums;
    // The arrows whose target lies within padDistance, as vectors.
    ArrowVectors gatherArrows(float padDistance) const;
    // Pass 1: per point with a time, the sum of its own arrows plus a third of the arrows of
    // every other point within padDistance; handed on by the points with arrows, or on several
    // threads gathered by the points with a time.
    ArrowSums sumArrowsAround(const ArrowVectors& arrows, float padDistance) const;
    ArrowSums gatherArrowsAround(const ArrowVectors& arrows, float padDistance) const;
    ArrowSums handOnAlongRows(const ArrowVectors& arrows, const NeighbourTable& rows,
                              int ranges) const;
    // The mesh points other than q with a time within padDistance of q (in `neighbours`), and
    // whether q itself has a time.
    bool timedNeighbours(int q, float padDistance, std::vector<int>& neighbours) const;
    // The direction records of pass 1, for every point with a time.
    void writeArrowDirections(const ArrowSums& sums);
    // Pass 2: the points left without a direction take the mean of their neighbours'
    // directions, read from a copy of the records, summed by one of the three helpers (on
    // several threads the first when the shared table's rows are there, else the last).
    void meanOfNeighbourDirections(float padDistance);
    DirectionCopy copyDirections() const;
    void readNeighbourDirections(const DirectionCopy& before, float padDistance,
                                 DirectionSums& sums) const;
    void handOnDirections(const DirectionCopy& before, float padDistance,
                          DirectionSums& sums) const;
    void gatherNeighbourDirections(const DirectionCopy& before, float padDistance,
                                   DirectionSums& sums) const;

    // Marks the mesh point nearest the middle of `pi` and `pj` as a ROC key (setRoc).
    void markRocKey(const float* pi, const float* pj);
};
