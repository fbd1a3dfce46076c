#include "util/loopUtil.h"

#include "logging/logging.h"

#include <cassert>
#include <limits>

int getSize(int end, int start, std::span<const int> parent) {
    int size = 2;
    int k = parent[static_cast<std::size_t>(end)];
    while (k != start) {
        assert(k >= 0 && size <= static_cast<int>(parent.size()));
        ++size;
        k = parent[static_cast<std::size_t>(k)];
    }
    return size;
}

std::vector<int> setCycle(int end, int start, std::span<const int> parent, int size) {
    std::vector<int> cycle(static_cast<std::size_t>(size));
    int node = end;
    for (int i = size - 1; i >= 0; --i) {
        cycle[static_cast<std::size_t>(i)] = node;
        if (i > 0) {
            node = parent[static_cast<std::size_t>(node)];
        }
    }
    assert(size <= 0 || cycle[0] == start);
    (void)start;
    return cycle;
}

std::vector<Point> readClusterData(std::span<const Loop> looparray, int num_points) {
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(num_points > 0 ? num_points : 0));
    for (int i = 0; i < num_points; ++i) {
        const Vec3& core = looparray[static_cast<std::size_t>(i)].getCore();
        points.emplace_back(core[0], core[1], core[2], unclassified);
    }
    return points;
}

std::vector<Loop> clusterLoops(std::span<const Loop> looparray, int size, int core_sep) {
    assert(size <= static_cast<int>(looparray.size()));
    DBSCAN ds(2, static_cast<float>(core_sep), readClusterData(looparray, size));
    ds.run();
    return getBestLoopIndex(looparray, ds.getPoints(), size, ds.getClusterAmount());
}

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

void printResults(const std::vector<Point>& points, int num_points) {
    DEBUG("Number of points: %%i\n x     y     z     cluster_id\n-----------------------------\n",
          num_points);
    for (int i = 0; i < num_points; ++i) {
        const Point& p = points[static_cast<std::size_t>(i)];
        DEBUG("%%f %%f %%f: %%i\n", p.x, p.y, p.z, p.clusterID);
    }
}
