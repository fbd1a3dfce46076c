#pragma once

#include "util/arrays.h"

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
            keys_.assign(initialCapacity, empty);
            answers_.assign(initialCapacity, Answers{});
            used_ = 0;
        }
        const std::uint64_t key =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
            static_cast<std::uint32_t>(b);
        std::size_t slot = find(key);
        if (keys_[slot] == empty) {
            if (2 * (used_ + 1) > keys_.size()) {
                grow();
                slot = find(key);
            }
            keys_[slot] = key;
            ++used_;
        }
        return answers_[slot];
    }

private:
    static constexpr std::uint64_t empty = ~std::uint64_t{0};
    static constexpr std::size_t initialCapacity = 1024;

    std::size_t find(std::uint64_t key) const {
        const std::size_t mask = keys_.size() - 1;
        // A multiplicative hash spreads neighbouring pairs over the table.
        std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (keys_[slot] != empty && keys_[slot] != key) {
            slot = (slot + 1) & mask;
        }
        return slot;
    }

    void grow() {
        std::vector<std::uint64_t> keys(2 * keys_.size(), empty);
        std::vector<Answers> answers(keys.size());
        keys.swap(keys_);
        answers.swap(answers_);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (keys[k] != empty) {
                const std::size_t slot = find(keys[k]);
                keys_[slot] = keys[k];
                answers_[slot] = answers[k];
            }
        }
    }

    const Array2D<float>* mesh_ = nullptr;
    int count_ = -1;
    std::vector<std::uint64_t> keys_;
    std::vector<Answers> answers_;
    std::size_t used_ = 0;
};
