#include "core/dynamicGrid.h"

#include <algorithm>
#include <cassert>
#include <cmath>

DynamicGrid::DynamicGrid(float cellSize)
    : lattice_({0.0, 0.0, 0.0},
               std::isfinite(cellSize) && cellSize > 0.0f ? static_cast<double>(cellSize) : 1.0),
      table_(std::size_t{1} << minTableBits, Slot{noPoint, -1}), tableBits_(minTableBits) {}

std::int64_t DynamicGrid::keyOf(const float* p) const {
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
        return noPoint;
    }
    GridLattice::Cell c{};
    for (std::size_t k = 0; k < 3; ++k) {
        const double n = lattice_.cellNumber(static_cast<int>(k), p[k]);
        if (!(n >= -static_cast<double>(cellLimit) && n < static_cast<double>(cellLimit))) {
            return farOut;
        }
        c[k] = truncToInt(n);
    }
    return cellKey(c[0], c[1], c[2]);
}

std::vector<DynamicGrid::Entry>& DynamicGrid::makeCell(std::int64_t key) {
    if (const std::size_t slot = slotFor(key); table_[slot].key == key) {
        return cells_[static_cast<std::size_t>(table_[slot].cell)];
    }
    if (2 * (cells_.size() + 1) > table_.size()) {
        // Twice the slots, every cell placed again.
        ++tableBits_;
        table_.assign(std::size_t{1} << tableBits_, Slot{noPoint, -1});
        for (std::size_t c = 0; c < cells_.size(); ++c) {
            table_[slotFor(cellKeys_[c])] = {cellKeys_[c], static_cast<int>(c)};
        }
    }
    table_[slotFor(key)] = {key, static_cast<int>(cells_.size())};
    cellKeys_.push_back(key);
    return cells_.emplace_back();
}

void DynamicGrid::place(int id, const float* p) {
    assert(id >= 0);
    remove(id);
    const std::int64_t key = keyOf(p);
    if (key == noPoint) {
        return;
    }
    const auto slot = static_cast<std::size_t>(id);
    if (slot >= keys_.size()) {
        keys_.resize(slot + 1, noPoint);
        points_.resize(slot + 1);
    }
    keys_[slot] = key;
    points_[slot] = {p[0], p[1], p[2]};
    std::vector<Entry>& list = key == farOut ? far_ : makeCell(key);
    const auto at = std::lower_bound(list.begin(), list.end(), id,
                                     [](const Entry& e, int i) { return e.id < i; });
    list.insert(at, Entry{id, points_[slot]});
    ++count_;
}

void DynamicGrid::remove(int id) {
    const auto slot = static_cast<std::size_t>(id);
    if (id < 0 || slot >= keys_.size() || keys_[slot] == noPoint) {
        return;
    }
    const std::int64_t key = keys_[slot];
    std::vector<Entry>& list =
        key == farOut ? far_ : cells_[static_cast<std::size_t>(table_[slotFor(key)].cell)];
    list.erase(std::lower_bound(list.begin(), list.end(), id,
                                [](const Entry& e, int i) { return e.id < i; }));
    keys_[slot] = noPoint;
    --count_;
}
