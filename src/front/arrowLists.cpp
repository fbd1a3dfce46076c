#include "front/arrowLists.h"

#include <cassert>
#include <utility>

namespace {

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

template <typename T>
void release(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

} // namespace

ArrowLists::ArrowLists(int points) : points_(points > 0 ? points : 0) {}

void ArrowLists::reserve(std::size_t arrows) {
    if (laidOut_) {
        reopen();
    }
    addedFrom_.reserve(addedFrom_.size() + arrows);
    addedTo_.reserve(addedTo_.size() + arrows);
    addedWeight_.reserve(addedWeight_.size() + arrows);
}

void ArrowLists::add(int from, int to, float weight) {
    assert(0 <= from && from < points_);
    if (laidOut_) {
        reopen();
    }
    addedFrom_.push_back(from);
    addedTo_.push_back(to);
    addedWeight_.push_back(weight);
}

void ArrowLists::clear() {
    addedFrom_.clear();
    addedTo_.clear();
    addedWeight_.clear();
    targets_.clear();
    weights_.clear();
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
    release(addedFrom_);
    release(addedTo_);
    release(addedWeight_);
    laidOut_ = true;
}

void ArrowLists::reopen() {
    addedFrom_.reserve(targets_.size());
    for (int p = 0; p < points_; ++p) {
        for (int s = start_[at(p)]; s < start_[at(p) + 1]; ++s) {
            addedFrom_.push_back(p);
        }
    }
    addedTo_ = std::move(targets_);
    addedWeight_ = std::move(weights_);
    targets_.clear();
    weights_.clear();
    laidOut_ = false;
}
