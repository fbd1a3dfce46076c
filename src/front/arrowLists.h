#pragma once

#include <cstddef>
#include <span>
#include <vector>

// The arrows of a front on the mesh: per mesh point, the targets of the arrows that leave it and
// their weights, in the order they were added. Adding appends to a log; the rows by point are
// laid out from it, keeping that order, when they are first read after an add, and the log is
// then let go. Laying the hundreds of thousands of arrows of a front costs a few allocations,
// not two growing lists per mesh point.
//
// The first read after an add writes the rows: like adding, it must not overlap other reads.
// Once laid out, any number of threads may read them.
class ArrowLists {
public:
    explicit ArrowLists(int points);

    // Room for `arrows` more arrows in the log, so that it need not grow while they are added.
    void reserve(std::size_t arrows);
    // Appends the arrow from -> to of weight `weight`; `from` is a point of the lists.
    void add(int from, int to, float weight);
    // Removes every arrow.
    void clear();
    std::span<const int> targets(int point) const;
    std::span<const float> weights(int point) const;

private:
    // The arrows as rows by point, the log emptied.
    void layOut() const;
    // The rows back into the log, point by point, before an add that follows a read.
    void reopen();

    int points_;
    // Either the log holds every arrow (laidOut_ false) or the rows do.
    mutable bool laidOut_ = false;
    mutable std::vector<int> addedFrom_;
    mutable std::vector<int> addedTo_;
    mutable std::vector<float> addedWeight_;
    mutable std::vector<int> start_;
    mutable std::vector<int> targets_;
    mutable std::vector<float> weights_;
};
