#pragma once

#include <span>
#include <vector>

// The focal arrows of a detector: the count x count table whose entry (v, u) is 1 for an arrow
// from point v to point u and 0 otherwise. Arrows accumulate; an entry once set stays 1. Stored
// per row as the ascending list of the columns that hold 1, so the table costs the arrows it
// holds, and rows and columns are read in the order a scan of the full table gives.
class FocalArrows {
public:
    FocalArrows() = default;
    explicit FocalArrows(int count) : rows_(static_cast<std::size_t>(count > 0 ? count : 0)) {}

    // The number of rows (and columns): the detector's point count.
    int size() const { return static_cast<int>(rows_.size()); }
    // The entry (v, u): 1 for an arrow, else 0.
    int get(int v, int u) const;
    int operator()(int v, int u) const { return get(v, u); }
    void set(int v, int u);
    // The columns u with an arrow v -> u, ascending.
    std::span<const int> row(int v) const { return rows_[static_cast<std::size_t>(v)]; }
    // The number of points with at least one arrow.
    int countSources() const;

private:
    std::vector<std::vector<int>> rows_;
};
