#pragma once

#include "core/arrays.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What the searches around the midpoint of two mesh points found, kept per ordered pair: the
// fronts ask them for every edge and chain, again and again between the same points and in
// every window of a time series, and their answers depend on the mesh alone.
//
// An open-addressing table of ordered pairs (linear probing, kept at most half full). It belongs
// to one thread: a front that borrows it uses it from the thread that owns it.
class MidpointMemo {
public:
    static constexpr int unknown = -2;
    struct Answers {
        int nearest = unknown;        // the nearest mesh point within the search bound
        int nearestInChain = unknown; // the nearest mesh point within the chain bound
    };

    // The answers for the pair (a, b) of the mesh `mesh` (its first `count` rows), unknown where
    // not asked yet. Switching to another mesh forgets everything; the rows of a mesh must not
    // change while the memo serves it.
    Answers& of(const Array2D<float>& mesh, int count, int a, int b) {
        if (&mesh != mesh_ || count != count_) {
            mesh_ = &mesh;
            count_ = count;
            slots_.assign(initialCapacity, Slot{});
            used_ = 0;
        }
        const std::uint64_t key =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
            static_cast<std::uint32_t>(b);
        std::size_t slot = find(key);
        if (slots_[slot].key == empty) {
            if (2 * (used_ + 1) > slots_.size()) {
                grow();
                slot = find(key);
            }
            slots_[slot].key = key;
            ++used_;
        }
        return slots_[slot].answers;
    }

private:
    static constexpr std::uint64_t empty = ~std::uint64_t{0};
    static constexpr std::size_t initialCapacity = 1024;

    // A pair and its answers side by side, so that a look-up touches one place.
    struct Slot {
        std::uint64_t key = empty;
        Answers answers;
    };

    std::size_t find(std::uint64_t key) const {
        const std::size_t mask = slots_.size() - 1;
        // A multiplicative hash spreads neighbouring pairs over the table.
        std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (slots_[slot].key != empty && slots_[slot].key != key) {
            slot = (slot + 1) & mask;
        }
        return slot;
    }

    void grow() {
        std::vector<Slot> old(2 * slots_.size());
        old.swap(slots_);
        for (const Slot& s : old) {
            if (s.key != empty) {
                slots_[find(s.key)] = s;
            }
        }
    }

    const Array2D<float>* mesh_ = nullptr;
    int count_ = -1;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};
