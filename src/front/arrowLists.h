#pragma once

#include <span>
#include <vector>

// The arrows of a front on the mesh: per mesh point, the targets of the arrows that leave it and
// their weights, in the order they were added. Adding appends to one log; the rows by point are
// laid out from it, keeping that order, when they are first read after an add. Laying the
// hundreds of thousands of arrows of a front then costs a few allocations, not two growing lists
// per mesh point.
//
// The first read after an add writes the rows: like adding, it must not overlap other reads.
// Once laid out, any number of threads may read them.
class ArrowLists {
public:
    explicit ArrowLists(int points);

    // Appends the arrow from -> to of weight `weight`; `from` is a point of the lists.
    void add(int from, int to, float weight);
    // Removes every arrow.
    void clear();
    std::span<const int> targets(int point) const;
    std::span<const float> weights(int point) const;

private:
    void layOut() const;

    int points_;
    std::vector<int> addedFrom_;
    std::vector<int> addedTo_;
    std::vector<float> addedWeight_;
    mutable bool laidOut_ = false;
    mutable std::vector<int> start_;
    mutable std::vector<int> targets_;
    mutable std::vector<float> weights_;
};
