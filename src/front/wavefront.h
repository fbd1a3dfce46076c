#pragma once

#include "core/arrays.h"
#include "core/geometry.h"
#include "detect/loop.h"
#include "front/front.h"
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
// Loops come as a list that ends at its first record of variance -1 or at the end of the span;
// their node indices are measured points of this front. The builds store every loop's display
// weight back into it (setNewVariance). The graph and the loops are only borrowed for a call.
class Wavefront : public Front {
public:
    Wavefront(int aopCount, int meshCount, int cycleLength);

    // Loop band, single map and time series (the latter takes every successor's time from
    // `timeData`, the two selected activations per measured point).
    void createLoopband(std::span<Loop> loops, float minVar, const Parameters& p);
    void createLoopbandIrr(std::span<Loop> loops, float minVar, const Parameters& p,
                           const Array2D<float>& timeData);
    // Wavefront, single map and time series.
    void createWavefront(const Graph& graph, std::span<Loop> loops, float minVar,
                         const Parameters& p);
    void createWavefrontIrr(const Graph& graph, std::span<Loop> loops, float minVar,
                            const Parameters& p, const Array2D<float>& timeData);

    // The edge lists from the loops: every loop edge a -> b (closing from the last node back to
    // the first) with the loop's weight variance x intervar x 10000. `minVar` and `varDiff` play
    // no part in the result.
    void fillFromLoops(std::span<Loop> loops, float minVar, float varDiff);
    // The edge lists from the graph (edges of value 1, ascending, with the default weight) and,
    // after them, the edges of every loop whose weight is below 1000.
    void fillFromGraphAndLoops(const Graph& wg, std::span<Loop> loops, float minVar);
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
    LoopEdges collectLoopEdges(std::span<Loop> loops) const;

    std::vector<int> rocKeys;
};
