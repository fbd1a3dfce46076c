#pragma once

#include "core/arrays.h"

#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

// The directed graph over the points of one map that every analysis stage exchanges. Node i is
// point i of the point set the graph was built from.
//
// What a graph holds, per ordered pair (i, j):
//  - an edge value: 0 no edge, 1 an edge from i to j, k > 1 an edge of weight k;
//  - a distance in coordinate units: 0 where it was never set.
// Storage is sparse: per node, a row of its edges (target ascending, value > 0) and a row of the
// distances that were set (target ascending). Memory and work follow the number of nodes plus
// the number of stored pairs, never n squared. A pair the graph does not hold reads as edge 0
// and distance 0, so getEdge/getDistance answer every pair, but there is no dense distance
// matrix to hand out: stages that need the length of an edge read it with getDistance(i, j).
// The construction functions (graph/neighbourGraph.h, graph/activationGraph.h) store a distance
// for every neighbour pair and for no other pair; distances of pairs that are not neighbours
// are never needed.
//
// Points: the coordinates (rows of x, y, z), the single-map activation times (one per node) and
// the time-series activation series (one row per node) are borrowed: whoever hands them in
// keeps them alive and unchanged for the graph's lifetime.
//
// `edgeCount` counts the non-zero edge entries as long as only setEdge, incrementEdge and
// removeEdge change them; addEdgeCount adjusts it directly, and trimEdges clears edges without
// touching it.
//
// Graphs are move-only. Const queries are safe from several threads at once; any change is not.
// Node indices are 0..getSize()-1; callers never pass others (checked by assertions only).
class Graph {
public:
    // What the neighbour queries return when there is no such node.
    static constexpr int noNode = -1;
    // What getIndegree returns before setIndegree.
    static constexpr int noIndegree = -1;

    // One edge of a node's row.
    struct Edge {
        int target;
        int weight;
        bool operator==(const Edge&) const = default;
    };
    // One stored distance of a node's row.
    struct Distance {
        int target;
        float value;
        bool operator==(const Distance&) const = default;
    };

    // The targets of a node's edges in ascending order, any weight: what iterating with
    // findNextNeighbour visits, at the cost of the out-degree.
    class TargetRange {
    public:
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = int;
            using difference_type = std::ptrdiff_t;
            using pointer = const int*;
            using reference = int;

            iterator() = default;
            explicit iterator(const Edge* at) : at_(at) {}
            int operator*() const { return at_->target; }
            iterator& operator++() {
                ++at_;
                return *this;
            }
            iterator operator++(int) {
                iterator old = *this;
                ++at_;
                return old;
            }
            bool operator==(const iterator&) const = default;

        private:
            const Edge* at_ = nullptr;
        };

        explicit TargetRange(std::span<const Edge> edges) : edges_(edges) {}
        iterator begin() const { return iterator(edges_.data()); }
        iterator end() const { return iterator(edges_.data() + edges_.size()); }
        std::size_t size() const { return edges_.size(); }
        bool empty() const { return edges_.empty(); }

    private:
        std::span<const Edge> edges_;
    };

    // n = `size` nodes, no edges, no distances, no points. A negative size counts as 0.
    explicit Graph(int size);
    // As above, borrowing the coordinates.
    Graph(int size, const Array2D<float>* coord);
    // As above, borrowing coordinates and one activation time per node.
    Graph(int size, const Array2D<float>* coord, const float* at);
    // As above, borrowing coordinates and the activation series of every node.
    Graph(int size, const Array2D<float>* coord, const Array2D<float>* ats);

    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
    Graph(Graph&&) noexcept = default;
    Graph& operator=(Graph&&) noexcept = default;
    ~Graph() = default;

    // --- Accessors ----------------------------------------------------------------------------

    int getSize() const { return size_; }
    int getEdgeCount() const { return edgeCount_; }
    // The coordinates (null if the graph has none).
    const Array2D<float>* getCoords() const { return coord_; }
    // The single-map activation times (null if none).
    const float* getLat() const { return at_; }
    // The activation series (null if none).
    const Array2D<float>* getLats() const { return ats_; }
    // The edge value from i to j: 0 none, 1 an edge, more a weight.
    int getEdge(int i, int j) const;
    // The distance stored for (i, j); 0 for a pair the graph does not hold.
    float getDistance(int i, int j) const;
    float getLat(int i) const { return at_[i]; }
    const float* getCoord(int i) const { return (*coord_)[i]; }

    // Row views, valid until the row changes. The edges of node n, target ascending, weight > 0.
    std::span<const Edge> edgeRow(int n) const;
    // The targets of node n's edges, ascending: the cheap form of findNextNeighbour iteration.
    TargetRange outEdges(int n) const { return TargetRange(edgeRow(n)); }
    // The distances stored for node n, target ascending.
    std::span<const Distance> distanceRow(int n) const;

    // --- Edges and distances ------------------------------------------------------------------

    // distance(i, j) = value, one direction only.
    void setDistance(int i, int j, float value);
    // The same, for a caller that sets the entries of row i in ascending target order: `cursor`
    // (0 before the first call for the row) keeps the place of the last one, so that a pass
    // over the row costs its length rather than a search per entry. Any order stays correct.
    void setDistance(int i, int j, float value, std::size_t& cursor);
    // No edge yet: the edge becomes 1 and the count grows by 1. An existing edge (of any weight)
    // stays as it is.
    void setEdge(int i, int j);
    // No edge yet: as setEdge. Otherwise the weight grows by 1 (it stops at INT_MAX), count as it
    // was.
    void incrementEdge(int i, int j);
    // setEdge(i, t) for every t of `targets` (ascending, no repeats), in one pass over the row.
    void setEdges(int i, std::span<const int> targets);
    // An existing edge is cleared and the count drops by 1; no edge, no change.
    void removeEdge(int i, int j);
    // edgeCount += amount (held within the int range).
    void addEdgeCount(int amount);
    // Borrows `coord` as the node coordinates in place of the previous ones.
    void setCoord(const Array2D<float>* coord) { coord_ = coord; }
    // Capacity hint for node i's rows before a construction function fills them.
    void reserveRow(int i, int distances, int edges);

    // --- Neighbour queries --------------------------------------------------------------------

    // The smallest j >= k with an edge n -> j (any weight); noNode if k >= size or there is none.
    int findNextNeighbour(int n, int k) const;
    // The largest j <= k with an edge n -> j (any weight); noNode if k < 0 or there is none.
    int findNextNeighbourBW(int n, int k) const;
    // Every j, ascending, whose edge from i has the value exactly 1 (weights above 1 left out).
    std::vector<int> getAllNeighbours(int i) const;
    // The node of rank k in node n's neighbour order made by sortNeighbours; noNode before
    // sortNeighbours has run or for a rank outside 0..size-1.
    int findNextClosestNeighbour(int n, int k) const;

    // --- Whole-graph operations ---------------------------------------------------------------

    // Per node, the m-th smallest of its stored distances that exceed 0.01 (compared in double),
    // or 18 when that value is below 1 or the node has fewer than m of them.
    std::vector<float> maxNodeDist(int m) const;
    // Clears every edge i -> j whose distance is above maxNodeDist(m)[i] or below 0.2 (compared
    // in double), so also every edge without a stored distance. edgeCount stays as it was.
    void trimEdges(int m);
    // Orders, per node n, all nodes by the key "distance(n, j) if above 0, else 1000", ties by
    // ascending index: stored positive distances first, unmeasured pairs and n itself with 1000.
    void sortNeighbours();
    // Creates the in-degree per node: the number of edges of value exactly 1 into it.
    void setIndegree();
    // For every j whose edge from i has value 1: indegree[j] -= 1. Nothing before setIndegree.
    void updateAllIndegree(int i);
    // indegree[i] -= 1. Nothing before setIndegree.
    void updateIndegree(int i);
    // The in-degree of node i; noIndegree before setIndegree.
    int getIndegree(int i) const;

private:
    // The neighbour order of one node, stored in the size of its distance row: the nodes whose
    // key is below 1000, those above 1000, and (sorted) the targets of both lists. All other
    // nodes have the key 1000 and sit between the two lists in index order.
    struct SortedRow {
        std::vector<int> nearer;
        std::vector<int> farther;
        std::vector<int> listed;
    };

    void checkNode(int i) const;

    int size_ = 0;
    int edgeCount_ = 0;
    std::vector<std::vector<Distance>> distances_;
    const Array2D<float>* coord_ = nullptr;
    const float* at_ = nullptr;
    const Array2D<float>* ats_ = nullptr;
    std::vector<std::vector<Edge>> edges_;
    std::vector<SortedRow> sorted_;
    bool hasSorted_ = false;
    std::vector<int> indegree_;
    bool hasIndegree_ = false;
};
