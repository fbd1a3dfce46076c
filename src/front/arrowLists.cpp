#include "front/arrowLists.h"

#include <cassert>
#include <cstddef>

namespace {

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

} // namespace

ArrowLists::ArrowLists(int points) : points_(points > 0 ? points : 0) {}

void ArrowLists::add(int from, int to, float weight) {
    assert(0 <= from && from < points_);
    addedFrom_.push_back(from);
    addedTo_.push_back(to);
    addedWeight_.push_back(weight);
    laidOut_ = false;
}

void ArrowLists::clear() {
    addedFrom_.clear();
    addedTo_.clear();
    addedWeight_.clear();
    laidOut_ = false;
}

std::span<const int> ArrowLists::targets(int point) const {
    layOut();
    const auto k = at(point);
    return {targets_.data() + start_[k], at(start_[k + 1] - start_[k])};
}

std::span<const float> ArrowLists::weights(int point) const {
    layOut();
    const auto k = at(point);
    return {weights_.data() + start_[k], at(start_[k + 1] - start_[k])};
}

// A counting sort by the arrow's first point, stable: each row keeps the order of the adds.
void ArrowLists::layOut() const {
    if (laidOut_) {
        return;
    }
    start_.assign(at(points_) + 1, 0);
    for (const int from : addedFrom_) {
        ++start_[at(from) + 1];
    }
    for (std::size_t k = 1; k < start_.size(); ++k) {
        start_[k] += start_[k - 1];
    }
    targets_.resize(addedTo_.size());
    weights_.resize(addedWeight_.size());
    std::vector<int> next(start_.begin(), start_.end() - 1);
    for (std::size_t a = 0; a < addedFrom_.size(); ++a) {
        const auto slot = at(next[at(addedFrom_[a])]++);
        targets_[slot] = addedTo_[a];
        weights_[slot] = addedWeight_[a];
    }
    laidOut_ = true;
}
