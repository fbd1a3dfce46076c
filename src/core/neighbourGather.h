#pragma once

#include "core/arrays.h"
#include "core/parallel.h"
#include "core/subsetGrid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

// For every target point i, the source points q nearer than `radius` to it
// (euclideanDistance(i, q) < radius), in ascending order: `perTarget(i, sources)`. Both sets
// are rows of `coord`, indexed by their SubsetGrids. A sum over the sources of a target in that
// order is the sum of a scan of q = 0, 1, ... with the same test, whichever thread forms it.
//
// The targets are taken cell by cell of their grid, the cells in parallel (parallelFor): the
// sources that can reach any point of a cell are found once for the cell and sorted, and every
// target of the cell tests them in that order. perTarget runs on several threads at once, never
// twice for the same target; it must write only the target's own records.
template <typename PerTarget>
void forEachTargetWithSources(const Array2D<float>& coord, const SubsetGrid& targets,
                              const SubsetGrid& sources, float radius, PerTarget perTarget) {
    const SpatialGrid& grid = targets.grid();
    const std::span<const int> order = grid.order();
    const SpatialGrid::Bounds limit = SpatialGrid::boundsOf(radius);
    parallelFor(static_cast<std::int64_t>(grid.cellCount()), 8, [&](std::int64_t c) {
        const auto cell = static_cast<std::size_t>(c);
        const std::size_t begin = grid.cellBegin(cell);
        const std::size_t end = grid.cellEnd(cell);
        if (begin == end) {
            return;
        }
        // The middle of the cell's points and their largest distance from it: a source within
        // the radius of one of them lies within the radius plus that distance of the middle (a
        // millionth more covers the roundings of the float distances).
        double low[3] = {grid.placeCoord(begin)[0], grid.placeCoord(begin)[1],
                         grid.placeCoord(begin)[2]};
        double high[3] = {low[0], low[1], low[2]};
        for (std::size_t k = begin; k < end; ++k) {
            const float* p = grid.placeCoord(k);
            for (int a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], static_cast<double>(p[a]));
                high[a] = std::max(high[a], static_cast<double>(p[a]));
            }
        }
        const float middle[3] = {static_cast<float>((low[0] + high[0]) * 0.5),
                                 static_cast<float>((low[1] + high[1]) * 0.5),
                                 static_cast<float>((low[2] + high[2]) * 0.5)};
        double spread = 0.0;
        for (std::size_t k = begin; k < end; ++k) {
            const float* p = grid.placeCoord(k);
            double d2 = 0.0;
            for (int a = 0; a < 3; ++a) {
                const double d = static_cast<double>(p[a]) - static_cast<double>(middle[a]);
                d2 += d * d;
            }
            spread = std::max(spread, std::sqrt(d2));
        }
        const auto reach =
            static_cast<float>((static_cast<double>(radius) + spread) * (1.0 + 1e-6) + 1e-30);
        std::vector<int> candidates;
        sources.visitCandidates(middle, reach, [&](int q) {
            candidates.push_back(q);
            return true;
        });
        std::sort(candidates.begin(), candidates.end());
        std::vector<int> near;
        for (std::size_t k = begin; k < end; ++k) {
            const int i = targets.member(order[k]);
            const float* p = coord[i];
            near.clear();
            for (const int q : candidates) {
                // euclideanDistance(p, q) < radius, its root taken only near the boundary.
                const float* o = coord[q];
                const double dx = p[0] - o[0];
                const double dy = p[1] - o[1];
                const double dz = p[2] - o[2];
                const double d2 = (dy * dy + dx * dx) + dz * dz;
                if (d2 < limit.inside ||
                    (!(d2 > limit.outside) && static_cast<float>(std::sqrt(d2)) < radius)) {
                    near.push_back(q);
                }
            }
            perTarget(i, std::span<const int>(near));
        }
    });
}
