#pragma once

#include "core/arrays.h"
#include "core/spatialGrid.h"

#include <cstddef>
#include <span>
#include <vector>

// A SpatialGrid over some rows of a point set only, answering in the numbers of the whole set:
// for searches that look for a sparse kind of point (the points with a time, the points without
// a direction) among many, so that a query meets the members near it and not every point.
//
// The members are kept in ascending order, so the lowest member place is the lowest row: the
// answers are those of the full set's SpatialGrid with the condition "is a member" (the same
// distances, the same tie to the lowest index).
class SubsetGrid {
public:
    // Indexes the rows i < count of `points` for which `member(i)` holds.
    template <typename Member>
    SubsetGrid(const Array2D<float>& points, int count, float cellSize, Member member) {
        for (int i = 0; i < count; ++i) {
            if (member(i)) {
                members_.push_back(i);
            }
        }
        Array2D<float> rows(static_cast<int>(members_.size()), 3, 0.0f);
        for (std::size_t m = 0; m < members_.size(); ++m) {
            const float* p = points[members_[m]];
            float* row = rows[static_cast<int>(m)];
            row[0] = p[0];
            row[1] = p[1];
            row[2] = p[2];
        }
        grid_ = SpatialGrid(rows, rows.rows(), cellSize);
    }

    // The members in ascending order.
    std::span<const int> members() const { return members_; }

    // The member nearest `q` strictly closer than `bound`, the lowest among equal distances; -1
    // if there is none.
    int nearest(const float* q, float bound) const {
        const int m = grid_.nearest(q, bound);
        return m == -1 ? -1 : members_[static_cast<std::size_t>(m)];
    }
    // The members within `radius` of q (see SpatialGrid::withinRadius), ascending.
    void withinRadius(const float* q, float radius, bool inclusive, std::vector<int>& out) const {
        grid_.withinRadius(q, radius, inclusive, out);
        for (int& m : out) {
            m = members_[static_cast<std::size_t>(m)];
        }
    }
    // Calls `visit(i)` for the same members in no particular order, until it returns false.
    template <typename Visit>
    bool visitWithinRadius(const float* q, float radius, bool inclusive, Visit visit) const {
        return grid_.visitWithinRadius(q, radius, inclusive, [&](int m) {
            return visit(members_[static_cast<std::size_t>(m)]);
        });
    }

    // Calls `visit(i)` for a superset of the members that can pass a distance test of `radius`
    // with q (see SpatialGrid::visitCandidates), in no particular order, until it returns false.
    template <typename Visit>
    bool visitCandidates(const float* q, float radius, Visit visit) const {
        return grid_.visitCandidates(q, radius, [&](int m, const float*) {
            return visit(members_[static_cast<std::size_t>(m)]);
        });
    }

    // The grid of the members: its places hold member numbers (see member()).
    const SpatialGrid& grid() const { return grid_; }
    // The row of member number m.
    int member(int m) const { return members_[static_cast<std::size_t>(m)]; }

private:
    std::vector<int> members_;
    SpatialGrid grid_;
};
