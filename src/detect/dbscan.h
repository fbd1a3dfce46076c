#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

// Cluster identifiers of a Point: not yet classified, noise; clusters are numbered 1, 2, 3, ...
// in the order of their creation.
inline constexpr int unclassified = -1;
inline constexpr int noise = -2;
// What expandCluster returns.
inline constexpr int clusterFormed = 0;
inline constexpr int clusterFailure = -3;

struct Point {
    Point(float x_, float y_, float z_, int clusterID_)
        : x(x_), y(y_), z(z_), clusterID(clusterID_) {}

    float x;
    float y;
    float z;
    int clusterID;
};

// Density-based clustering of points in space. Point q is within range of p when the squared
// distance (differences in float, squares and sum in double) is at most `epsilon`: the limit is
// a squared length. A point with at least `minPoints` points within range (itself included) is a
// core point; clusters grow through chains of core points, and points within range of a core
// point join its cluster as border points. Points are visited in list order, so cluster numbers
// follow the order of the first core point of each cluster.
//
// The object copies its points; after run() their clusterID is the result. A uniform grid of
// cells no smaller than the range finds the points within range of a point from its own and the
// adjacent cells, with the same exact test as a full scan; points whose cell cannot be formed
// (coordinates that are not finite or very large) are checked by a scan.
class DBSCAN {
public:
    DBSCAN(int minPoints, float epsilon, const std::vector<Point>& points);

    // Gives every unclassified point a cluster identifier or `noise`.
    void run();
    // Indices of all points within range of `point`, ascending.
    std::vector<int> calculateCluster(const Point& point) const;
    // Grows a new cluster `clusterID` from `point`, an element of the point list: clusterFormed,
    // or clusterFailure when the point is not a core point (it is then marked as noise).
    int expandCluster(Point& point, int clusterID);

    const std::vector<Point>& getPoints() const { return m_points; }
    int getTotalPointSize() const { return static_cast<int>(m_points.size()); }
    int getMinimumClusterSize() const { return m_minPoints; }
    float getEpsilonSize() const { return m_epsilon; }
    // The identifier the next cluster gets: after run(), the number of clusters plus 1.
    int getClusterAmount() const { return m_clusterID; }

private:
    using CellKey = std::array<std::int64_t, 3>;

    bool withinRange(const Point& p, const Point& q) const;
    bool cellOf(const Point& p, CellKey& key) const;

    std::vector<Point> m_points;
    int m_minPoints;
    float m_epsilon;
    int m_clusterID = 1;

    // The grid: cell edge, the points of every occupied cell (ascending), and the points that have
    // no cell. Without a usable edge (epsilon not finite) every query scans all points.
    double m_cellSize = 0.0;
    bool m_gridUsable = false;
    std::map<CellKey, std::vector<int>> m_cells;
    std::vector<int> m_unplaced;
};
