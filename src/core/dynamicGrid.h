#pragma once

#include "core/gridLattice.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// A grid of cells over points that come and go, each filed under an id (an int >= 0, such as
// the place of a record in a list). It answers the question of SpatialGrid::visitCandidates
// while points are placed, moved and removed: every point that can pass a distance test at a
// radius, for callers that apply the exact test themselves.
//
// Cells have a fixed edge, on a lattice with its origin at 0, and are found through a hash table
// of their numbers (open addressing, a cell once made stays); the hash only finds cells, and the
// visit order follows the cells and the ids, never the hash. Cell numbers stay within +-2^20 on
// every axis: finite points farther out are kept in a list that every query visits. Points with a
// non-finite coordinate are not indexed (they pass no distance test at a finite radius). When the
// cells that can reach a query ball outnumber the indexed points, the query visits every point in
// id order instead.
class DynamicGrid {
public:
    // `cellSize` is the cell edge; make it no smaller than the usual query radius.
    explicit DynamicGrid(float cellSize);

    // The number of indexed points.
    int size() const { return count_; }

    // Files point `p` under `id`, in place of the point `id` held before, if any.
    void place(int id, const float* p);
    // Takes the point of `id` out; nothing happens when `id` holds none.
    void remove(int id);

    // Calls `visit(id, p)` for every indexed point that can pass a distance test of `radius`
    // with q: a superset of the points within GridLattice::candidateRadius(radius) of q in exact
    // arithmetic. `p` points to a copy of the point's coordinates, equal to them. Each point at
    // most once, in an order fixed by the cells and ids; stops as soon as `visit` returns false.
    // Returns false when stopped. A query point that is not finite, or a radius that is not a
    // number >= 0, visits nothing; an infinite radius visits every indexed point.
    template <typename Visit>
    bool visitCandidates(const float* q, float radius, Visit visit) const;

private:
    struct Entry {
        int id;
        std::array<float, 3> p;
    };
    // A slot of the cell table: empty (key noPoint) or naming a cell of cells_.
    struct Slot {
        std::int64_t key;
        int cell;
    };
    static constexpr int cellLimit = 1 << 20;
    // The keys of ids without a point and of points beyond the cells.
    static constexpr std::int64_t noPoint = -1;
    static constexpr std::int64_t farOut = -2;

    static std::int64_t cellKey(int x, int y, int z) {
        return (static_cast<std::int64_t>(x + cellLimit) << 42) |
               (static_cast<std::int64_t>(y + cellLimit) << 21) |
               static_cast<std::int64_t>(z + cellLimit);
    }
    // The key of the cell that holds p, farOut, or noPoint for a point that is not finite.
    std::int64_t keyOf(const float* p) const;
    // The first slot of the probe sequence of a cell key in a table of 2^bits slots.
    static std::size_t slotOf(std::int64_t key, int bits) {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ULL) >>
                                        (64 - bits));
    }
    // The slot of the cell with `key`, or the empty slot where it would go.
    std::size_t slotFor(std::int64_t key) const {
        const std::size_t mask = table_.size() - 1;
        std::size_t slot = slotOf(key, tableBits_);
        while (table_[slot].key != key && table_[slot].key != noPoint) {
            slot = (slot + 1) & mask;
        }
        return slot;
    }
    // The entries of the cell with `key`, or null when the cell was never made.
    const std::vector<Entry>* findCell(std::int64_t key) const {
        const Slot& at = table_[slotFor(key)];
        return at.key == key ? &cells_[static_cast<std::size_t>(at.cell)] : nullptr;
    }
    // The entries of the cell with `key`, made when missing.
    std::vector<Entry>& makeCell(std::int64_t key);

    GridLattice lattice_;
    int count_ = 0;
    // Per id: the key of its point's cell (or farOut, noPoint) and the point.
    std::vector<std::int64_t> keys_;
    std::vector<std::array<float, 3>> points_;
    // The cell table: a power of two of slots, at most half of them used.
    static constexpr int minTableBits = 6;
    std::vector<Slot> table_;
    int tableBits_;
    // The entries of every cell and of the far-out points, in ascending id order, and the key of
    // every cell.
    std::vector<std::vector<Entry>> cells_;
    std::vector<std::int64_t> cellKeys_;
    std::vector<Entry> far_;
};

template <typename Visit>
bool DynamicGrid::visitCandidates(const float* q, float radius, Visit visit) const {
    const float reach = GridLattice::candidateRadius(radius);
    if (count_ == 0 || !std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2]) ||
        !(reach >= 0.0f)) {
        return true;
    }
    GridLattice::Cell low{};
    GridLattice::Cell high{};
    if (lattice_.ballCells(q, reach, {-cellLimit, -cellLimit, -cellLimit},
                           {cellLimit - 1, cellLimit - 1, cellLimit - 1}, 0, low, high)) {
        double cells = 1.0;
        for (std::size_t k = 0; k < 3; ++k) {
            cells *= static_cast<double>(high[k] - low[k] + 1);
        }
        if (cells > static_cast<double>(count_)) {
            for (std::size_t id = 0; id < keys_.size(); ++id) {
                if (keys_[id] != noPoint && !visit(static_cast<int>(id), points_[id].data())) {
                    return false;
                }
            }
            return true;
        }
        // Every cell of the range is looked up: a look-up costs less than the gaps that could
        // leave out the corners of the range.
        for (int z = low[2]; z <= high[2]; ++z) {
            for (int y = low[1]; y <= high[1]; ++y) {
                for (int x = low[0]; x <= high[0]; ++x) {
                    const std::vector<Entry>* cell = findCell(cellKey(x, y, z));
                    if (cell == nullptr) {
                        continue;
                    }
                    for (const Entry& e : *cell) {
                        if (!visit(e.id, e.p.data())) {
                            return false;
                        }
                    }
                }
            }
        }
    }
    for (const Entry& e : far_) {
        if (!visit(e.id, e.p.data())) {
            return false;
        }
    }
    return true;
}
