#pragma once

#include "core/arrays.h"
#include "graph/graph.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// What the midpoint searches of one edge find on the mesh alone, before any time is looked at:
// the edge runs between the mesh points `from` and `to` (the mesh points of its two measured
// points). -1 stands for no point within the search's bound, and for a search that is not made
// because an end is -1.
struct EdgeMidpoints {
    int from = -1;
    int to = -1;
    // The halving of the chain, each the mesh point nearest a midpoint within the chain bound:
    // m of (from, to), then m1 of (from, m) and m2 of (m, to), then m11 of (from, m1), m12 of
    // (m1, m), m21 of (m, m2) and m22 of (m2, to).
    std::array<int, 7> chain{-1, -1, -1, -1, -1, -1, -1};
    // The arrows, each the mesh point nearest a midpoint within the wide bound: a of (from, to),
    // then a1 of (from, a) and a2 of (a, to).
    std::array<int, 3> arrows{-1, -1, -1};
};

// The EdgeMidpoints of every edge of a graph of measured points, found once and kept: every
// window of a time series lays its edges, a subset of the neighbour graph's, onto the same
// mesh, and asks the same searches again and again. Rows by the edge's first measured point,
// each row's targets ascending, so that a front walking its points in order reads the table in
// order.
//
// Immutable once built: any number of threads read it at once. The table borrows the mesh rows
// its answers were found on, which must outlive it and stay unchanged.
class MidpointTable {
public:
    MidpointTable() = default;

    // An entry for every edge i -> j of `graph` (its first `count` nodes), with the answers of
    // `answer(i, j)`, found side by side.
    MidpointTable(const Array2D<float>& mesh, int meshCount, const Graph& graph, int count,
                  const std::function<EdgeMidpoints(int, int)>& answer);

    // Whether the answers were found on the first `meshCount` rows of `mesh`.
    bool serves(const Array2D<float>& mesh, int meshCount) const {
        return mesh_ == &mesh && meshCount_ == meshCount;
    }
    // The answers for the edge i -> j of measured points, or nullptr when the table has none.
    const EdgeMidpoints* find(int i, int j) const;
    std::size_t size() const { return targets_.size(); }

    // The bytes a table holds per edge.
    static constexpr std::uint64_t bytesPerEdge = sizeof(EdgeMidpoints) + sizeof(int);

private:
    const Array2D<float>* mesh_ = nullptr;
    int meshCount_ = 0;
    std::vector<std::size_t> start_{0};
    std::vector<int> targets_;
    std::vector<EdgeMidpoints> answers_;
};
