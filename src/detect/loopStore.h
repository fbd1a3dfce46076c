#pragma once

#include "detect/loop.h"

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

// The loops a detector has accepted, in store order, always followed by one empty record, and
// without a fixed capacity. It answers the duplicate question of loop acceptance, "the first
// stored loop whose centre lies closer than a radius to this centre", with a hash of the
// centres by cells of edge 1: a radius of up to 1 only reaches the 27 cells around the centre,
// so thousands of stored loops cost no scan of the store. The answer is the one a scan of the
// records in store order with getEuclidianDistance gives, for every radius (a radius above 1 or
// a centre without a cell is answered by that scan).
class LoopStore {
public:
    LoopStore() : loops_(1) {}

    int size() const { return static_cast<int>(loops_.size()) - 1; }
    // The stored records followed by the empty record that ends the list.
    const std::vector<Loop>& list() const { return loops_; }
    const Loop& at(int s) const { return loops_[static_cast<std::size_t>(s)]; }
    // The records for changes of the fields the store does not read (the display score).
    std::span<Loop> records() { return loops_; }

    void append(const Loop& loop);
    // Puts `loop` in place of record s.
    void replace(int s, const Loop& loop);
    void updateAmount(int s) { loops_[static_cast<std::size_t>(s)].updateAmount(); }

    // The index of the first stored record whose centre lies at a distance below `radius` from
    // `centre`, or -1.
    int firstWithin(const Vec3& centre, float radius) const;

private:
    using CellKey = std::array<std::int64_t, 3>;
    struct CellHash {
        std::size_t operator()(const CellKey& k) const;
    };

    static bool cellOf(const Vec3& centre, CellKey& key);
    void addToCell(int s, const Vec3& centre);
    void removeFromCell(int s, const Vec3& centre);
    int scan(const Vec3& centre, float radius) const;
    bool within(int s, const Vec3& centre, float radius) const;

    std::vector<Loop> loops_;
    // Stored records per cell, ascending; records whose centre has no cell (not finite, or too
    // far out) are scanned on every question.
    std::unordered_map<CellKey, std::vector<int>, CellHash> cells_;
    std::vector<int> unplaced_;
};
