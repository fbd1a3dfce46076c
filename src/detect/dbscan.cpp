#include "detect/dbscan.h"

#include "core/numeric.h"

#include <algorithm>
#include <cmath>

namespace {

// Cell coordinates stay far inside the range where the division and the floor are exact
// enough to put two points within range of each other into adjacent cells.
constexpr double maxCellCoordinate = 1048576.0;

} // namespace

DBSCAN::DBSCAN(int minPoints, float epsilon, const std::vector<Point>& points)
    : m_points(points), m_minPoints(minPoints), m_epsilon(epsilon) {
    const double eps = epsilon;
    if (!(eps >= 0.0) || !std::isfinite(eps)) {
        return;
    }
    // Points within range differ by at most sqrt(epsilon) per axis (plus rounding, covered by
    // the margin); a range of 0 only joins points at the same place, any cell edge will do.
    const double root = std::sqrt(eps);
    m_cellSize = root > 0.0 ? root * (1.0 + 1e-6) : 1.0;
    m_gridUsable = true;
    for (int i = 0; i < static_cast<int>(m_points.size()); ++i) {
        CellKey key;
        if (cellOf(m_points[static_cast<std::size_t>(i)], key)) {
            m_cells[key].push_back(i);
        } else {
            m_unplaced.push_back(i);
        }
    }
}

bool DBSCAN::withinRange(const Point& p, const Point& q) const {
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    const double dz = p.z - q.z;
    return dx * dx + dy * dy + dz * dz <= static_cast<double>(m_epsilon);
}

bool DBSCAN::cellOf(const Point& p, CellKey& key) const {
    const double coords[3] = {p.x, p.y, p.z};
    for (int axis = 0; axis < 3; ++axis) {
        const double c = std::floor(coords[axis] / m_cellSize);
        if (!(std::fabs(c) <= maxCellCoordinate)) {
            return false;
        }
        key[static_cast<std::size_t>(axis)] = truncToInt(c);
    }
    return true;
}

std::vector<int> DBSCAN::calculateCluster(const Point& point) const {
    std::vector<int> inRange;
    const double eps = m_epsilon;
    if (!(eps >= 0.0)) {
        return inRange;
    }
    CellKey centre;
    if (!m_gridUsable || !cellOf(point, centre)) {
        for (int i = 0; i < static_cast<int>(m_points.size()); ++i) {
            if (withinRange(point, m_points[static_cast<std::size_t>(i)])) {
                inRange.push_back(i);
            }
        }
        return inRange;
    }
    for (std::int64_t dz = -1; dz <= 1; ++dz) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                const auto cell = m_cells.find({centre[0] + dx, centre[1] + dy, centre[2] + dz});
                if (cell == m_cells.end()) {
                    continue;
                }
                for (int i : cell->second) {
                    if (withinRange(point, m_points[static_cast<std::size_t>(i)])) {
                        inRange.push_back(i);
                    }
                }
            }
        }
    }
    for (int i : m_unplaced) {
        if (withinRange(point, m_points[static_cast<std::size_t>(i)])) {
            inRange.push_back(i);
        }
    }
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
