#pragma once

#include "core/spatialGrid.h"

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
// The object copies its points; after run() their clusterID is the result. A SpatialGrid over the
// points, its cells no smaller than the range, proposes the candidates within range of a point,
// which then take the same exact test as in a full scan. A point with a coordinate that is not
// finite is within range of no point at a finite range (every difference with it is infinite or
// not a number), so the grid leaves it out; an infinite range is answered by a full scan.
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
    bool withinRange(const Point& p, const Point& q) const;

    std::vector<Point> m_points;
    int m_minPoints;
    float m_epsilon;
    int m_clusterID = 1;

    // The grid over the points, in list order. At an infinite range it stays empty and every
    // query scans all points; a range below 0 or not a number finds no point at all.
    SpatialGrid m_grid;
    bool m_gridUsable = false;
};
