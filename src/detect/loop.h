#pragma once

#include "core/geometry.h"

#include <array>
#include <memory>
#include <span>
#include <vector>

// The three scores of a candidate cycle, each a fraction of the cycle time: the phase deviation
// score, the largest single deviation score and the phase range score.
using LoopScores = std::array<float, 3>;

// One reentrant loop: a closed path of graph nodes (closing from the last node back to the
// first), its centre, its length and its scores. Node indices refer to the graph the cycle was
// found in.
//
// A record is a small value. Its cycle, phases and centre are filled once by the constructor and
// never change; copies share them (shared ownership of one immutable block), so copying a record
// into a list or a clustering result costs no array copy.
//
// The empty record (size -1, variance -1) ends every list of loops: readers stop at the first
// record whose size is negative, or whose variance is -1.
class Loop {
public:
    // The empty record: size -1, amount 0, -1 in range, length, variance and intervar; no
    // nodes, and a not-a-number centre.
    Loop() = default;

    // The record of an accepted cycle of `size` nodes: copies `arr`, `phases` (the first `size`
    // of each) and `mean`; variance, intervar and range come from `ver`.
    Loop(int size, float length, const int* arr, const LoopScores& ver, const Vec3& mean,
         const float* phases);

    void updateAmount() { ++amount_; }
    void setCycleLength(float v) { length_ = v; }

    int getSize() const { return size_; }
    int getAmount() const { return amount_; }
    float getRange() const { return range_; }
    float getVariance() const { return variance_; }
    float getIntervar() const { return intervar_; }
    float getLength() const { return length_; }
    const Vec3& getCore() const;
    int getNode(int i) const { return cycle()[static_cast<std::size_t>(i)]; }
    float getPhase(int i) const { return phases()[static_cast<std::size_t>(i)]; }
    std::span<const int> cycle() const;
    std::span<const float> phases() const;

private:
    struct Arrays {
        std::vector<int> cycle;
        std::vector<float> phases;
        Vec3 core;
    };

    int size_ = -1;
    int amount_ = 0;
    float range_ = -1.0f;
    float length_ = -1.0f;
    float variance_ = -1.0f;
    float intervar_ = -1.0f;
    std::shared_ptr<const Arrays> arrays_;
};

// True for a record that ends a list of loops (a negative size).
inline bool isEndOfLoops(const Loop& loop) {
    return loop.getSize() < 0;
}
