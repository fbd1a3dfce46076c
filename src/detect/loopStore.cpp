#include "detect/loopStore.h"

#include "core/numeric.h"

#include <algorithm>
#include <cmath>

namespace {

// Cell coordinates are kept well inside the int range.
constexpr double maxCellCoordinate = 1073741824.0;

} // namespace

std::size_t LoopStore::CellHash::operator()(const CellKey& k) const {
    std::uint64_t h = 1469598103934665603ULL;
    for (std::int64_t c : k) {
        h ^= static_cast<std::uint64_t>(c);
        h *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(h);
}

bool LoopStore::cellOf(const Vec3& centre, CellKey& key) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const double c = std::floor(static_cast<double>(centre[axis]));
        if (!(std::fabs(c) <= maxCellCoordinate)) {
            return false;
        }
        key[axis] = truncToInt(c);
    }
    return true;
}

void LoopStore::addToCell(int s, const Vec3& centre) {
    CellKey key;
    std::vector<int>& cell = cellOf(centre, key) ? cells_[key] : unplaced_;
    cell.insert(std::lower_bound(cell.begin(), cell.end(), s), s);
}

void LoopStore::removeFromCell(int s, const Vec3& centre) {
    CellKey key;
    std::vector<int>* cell = &unplaced_;
    if (cellOf(centre, key)) {
        const auto found = cells_.find(key);
        if (found == cells_.end()) {
            return;
        }
        cell = &found->second;
    }
    const auto at = std::lower_bound(cell->begin(), cell->end(), s);
    if (at != cell->end() && *at == s) {
        cell->erase(at);
    }
}

void LoopStore::append(const Loop& loop) {
    const int s = size();
    loops_.back() = loop;
    loops_.emplace_back();
    addToCell(s, loop.getCore());
}

void LoopStore::replace(int s, const Loop& loop) {
    removeFromCell(s, at(s).getCore());
    loops_[static_cast<std::size_t>(s)] = loop;
    addToCell(s, loop.getCore());
}

bool LoopStore::within(int s, const Vec3& centre, float radius) const {
    return getEuclidianDistance(at(s).getCore().data(), centre.data()) < radius;
}

int LoopStore::scan(const Vec3& centre, float radius) const {
    for (int s = 0; s < size(); ++s) {
        if (within(s, centre, radius)) {
            return s;
        }
    }
    return -1;
}

int LoopStore::firstWithin(const Vec3& centre, float radius) const {
    CellKey key;
    // Two centres closer than 1 differ by less than 1 on every axis, so their cells are
    // neighbours; the rounding of the distance cannot bring a pair 1 or more apart below 1.
    if (!(radius <= 1.0f) || !cellOf(centre, key)) {
        return scan(centre, radius);
    }
    int first = -1;
    const auto consider = [&](const std::vector<int>& cell) {
        for (int s : cell) {
            if (first != -1 && s >= first) {
                break;
            }
            if (within(s, centre, radius)) {
                first = s;
                break;
            }
        }
    };
    for (std::int64_t dz = -1; dz <= 1; ++dz) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                const auto cell = cells_.find({key[0] + dx, key[1] + dy, key[2] + dz});
                if (cell != cells_.end()) {
                    consider(cell->second);
                }
            }
        }
    }
    consider(unplaced_);
    return first;
}
