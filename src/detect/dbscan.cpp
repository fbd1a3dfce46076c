#include "detect/dbscan.h"

#include <algorithm>
#include <cmath>

DBSCAN::DBSCAN(int minPoints, float epsilon, const std::vector<Point>& points)
    : m_points(points), m_minPoints(minPoints), m_epsilon(epsilon) {
    const double eps = epsilon;
    if (!(eps >= 0.0) || !std::isfinite(eps)) {
        return;
    }
    Array2D<float> coords(static_cast<int>(m_points.size()), 3, 0.0f);
    for (int i = 0; i < coords.rows(); ++i) {
        const Point& p = m_points[static_cast<std::size_t>(i)];
        coords[i][0] = p.x;
        coords[i][1] = p.y;
        coords[i][2] = p.z;
    }
    // Cells as wide as the range; a range of 0 only joins points at the same place, any cell
    // edge will do.
    const auto root = static_cast<float>(std::sqrt(eps));
    m_grid = SpatialGrid(coords, coords.rows(), root > 0.0f ? root : 1.0f);
    m_gridUsable = true;
}

bool DBSCAN::withinRange(const Point& p, const Point& q) const {
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    const double dz = p.z - q.z;
    return dx * dx + dy * dy + dz * dz <= static_cast<double>(m_epsilon);
}

std::vector<int> DBSCAN::calculateCluster(const Point& point) const {
    std::vector<int> inRange;
    const double eps = m_epsilon;
    if (!(eps >= 0.0)) {
        return inRange;
    }
    if (!m_gridUsable) {
        for (int i = 0; i < static_cast<int>(m_points.size()); ++i) {
            if (withinRange(point, m_points[static_cast<std::size_t>(i)])) {
                inRange.push_back(i);
            }
        }
        return inRange;
    }
    // The root of the range as the radius: the candidates hold every point whose squared
    // distance is within the range, also where the root is rounded down.
    const float q[3] = {point.x, point.y, point.z};
    m_grid.visitCandidates(q, static_cast<float>(std::sqrt(eps)), [&](int i, const float*) {
        if (withinRange(point, m_points[static_cast<std::size_t>(i)])) {
            inRange.push_back(i);
        }
        return true;
    });
    std::sort(inRange.begin(), inRange.end());
    return inRange;
}

void DBSCAN::run() {
    for (Point& point : m_points) {
        if (point.clusterID == unclassified) {
            if (expandCluster(point, m_clusterID) != clusterFailure) {
                ++m_clusterID;
            }
        }
    }
}

int DBSCAN::expandCluster(Point& point, int clusterID) {
    std::vector<int> seeds = calculateCluster(point);
    if (static_cast<int>(seeds.size()) < m_minPoints) {
        point.clusterID = noise;
        return clusterFailure;
    }
    std::size_t self = 0;
    for (std::size_t k = 0; k < seeds.size(); ++k) {
        Point& seed = m_points[static_cast<std::size_t>(seeds[k])];
        seed.clusterID = clusterID;
        if (seed.x == point.x && seed.y == point.y && seed.z == point.z) {
            self = k;
        }
    }
    if (!seeds.empty()) {
        seeds.erase(seeds.begin() + static_cast<std::ptrdiff_t>(self));
    }
    // `seeds` grows while it is walked: index it, never hold an iterator.
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::vector<int> neighbours =
            calculateCluster(m_points[static_cast<std::size_t>(seeds[i])]);
        if (static_cast<int>(neighbours.size()) < m_minPoints) {
            continue;
        }
        for (int c : neighbours) {
            Point& candidate = m_points[static_cast<std::size_t>(c)];
            if (candidate.clusterID == unclassified || candidate.clusterID == noise) {
                if (candidate.clusterID == unclassified) {
                    seeds.push_back(c);
                }
                candidate.clusterID = clusterID;
            }
        }
    }
    return clusterFormed;
}
