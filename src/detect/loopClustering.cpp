#include "detect/loopClustering.h"

#include "detect/dbscan.h"

#include <cassert>
#include <limits>

namespace {

// The centres of the first `num_points` loops, unclassified.
std::vector<Point> readClusterData(std::span<const Loop> looparray, int num_points) {
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(num_points > 0 ? num_points : 0));
    for (int i = 0; i < num_points; ++i) {
        const Vec3& core = looparray[static_cast<std::size_t>(i)].getCore();
        points.emplace_back(core[0], core[1], core[2], unclassified);
    }
    return points;
}

// `cluster_size` records: record k holds the shortest of the first `size` loops in cluster k + 1
// (the earliest of equally short ones); the last record stays empty and ends the list.
std::vector<Loop> getBestLoopIndex(std::span<const Loop> looparray,
                                   const std::vector<Point>& points, int size, int cluster_size) {
    std::vector<Loop> best(static_cast<std::size_t>(cluster_size));
    for (Loop& record : best) {
        record.setCycleLength(std::numeric_limits<float>::max());
    }
    for (int i = 0; i < size; ++i) {
        const int c = points[static_cast<std::size_t>(i)].clusterID;
        if (c < 1) {
            continue;
        }
        Loop& record = best[static_cast<std::size_t>(c - 1)];
        const Loop& candidate = looparray[static_cast<std::size_t>(i)];
        // A cluster's first member always takes the empty record, so that no cluster is left
        // empty in the middle of the list (which would end it early) whatever its lengths.
        if (isEndOfLoops(record) || record.getLength() > candidate.getLength()) {
            record = candidate;
        }
    }
    return best;
}

} // namespace

std::vector<Loop> clusterLoops(std::span<const Loop> loops, int size, int coreSepSquared) {
    assert(size <= static_cast<int>(loops.size()));
    DBSCAN ds(2, static_cast<float>(coreSepSquared), readClusterData(loops, size));
    ds.run();
    return getBestLoopIndex(loops, ds.getPoints(), size, ds.getClusterAmount());
}
