#pragma once

#include "core/arrays.h"

#include <utility>
#include <vector>

// Slots of one point's activation-time series; the times stand in input order, -1 fills the
// slots after the last one, so a series holds at most seriesLength - 1 times.
inline constexpr int seriesLength = 100;

// Points with their coordinates (size rows of x, y, z). A list owns its arrays; graphs and fronts
// built on it borrow them, so the list outlives them. Lists are moved, never copied.
class NodeList {
public:
    NodeList(int size, Array2D<float> coord) : size_(size), coord_(std::move(coord)) {}
    NodeList(const NodeList&) = delete;
    NodeList& operator=(const NodeList&) = delete;
    NodeList(NodeList&&) = default;
    NodeList& operator=(NodeList&&) = default;

    int getSize() const { return size_; }
    const Array2D<float>& getCoords() const { return coord_; }
    const float* getCoord(int i) const { return coord_[i]; }

private:
    int size_;
    Array2D<float> coord_;
};

// A single map: one activation time per point (-1 where none was read).
class NodeListReg : public NodeList {
public:
    NodeListReg(int size, Array2D<float> coord, std::vector<float> at)
        : NodeList(size, std::move(coord)), at_(std::move(at)) {}

    float getLat(int i) const { return at_[static_cast<std::size_t>(i)]; }
    const std::vector<float>& getLats() const { return at_; }

private:
    std::vector<float> at_;
};

// A time series: per point a row of seriesLength slots, the times followed by -1.
class NodeListIrr : public NodeList {
public:
    NodeListIrr(int size, Array2D<float> coord, Array2D<float> ats)
        : NodeList(size, std::move(coord)), ats_(std::move(ats)) {}

    const Array2D<float>& getLats() const { return ats_; }
    const float* getLats(int i) const { return ats_[i]; }

private:
    Array2D<float> ats_;
};
