#pragma once

#include "core/arrays.h"
#include "core/spatialGrid.h"
#include "maps/surfaceMesh.h"

#include <span>
#include <vector>

// A point found near a query, with its distance in mm.
struct NearbyPoint {
    int index;
    double distance;
};

// A point set with its spatial index, for the neighbourhood questions of the fields stage.
// Borrows nothing: it keeps its own coordinates (double) and grid.
class PointIndex {
public:
    PointIndex() = default;
    // `cellSize` as for SpatialGrid: about the usual query radius. With `usualCount` > 0 the
    // usual query asks for the `usualCount` nearest points within that radius, and the grid's
    // cells are made no larger than the radius that typically holds them.
    PointIndex(std::span<const Point3> points, float cellSize, int usualCount = 0);

    int size() const { return static_cast<int>(points_.size()); }
    const Point3& point(int i) const { return points_[static_cast<std::size_t>(i)]; }

    // The points within `radius` of q (inclusive), nearest first (ties by index), at most
    // `maxCount` of them (all when maxCount < 0). Replaces the contents of `out`. A bounded
    // query looks in growing balls first and stops at the first that holds `maxCount` points:
    // every point outside it is farther than all inside, so the answer is the same.
    void within(const Point3& q, double radius, int maxCount, std::vector<NearbyPoint>& out) const;
    // The nearest point to q (lowest index among equals), or index -1 when the set is empty.
    NearbyPoint nearest(const Point3& q) const;
    // The `k` nearest points to q other than `self` (nearest first, ties by index).
    void nearestK(const Point3& q, int k, int self, std::vector<NearbyPoint>& out) const;

private:
    // The points within `radius` of q, in no particular order, appended to `out`.
    void collect(const Point3& q, double radius, std::vector<NearbyPoint>& out) const;
    // The radius of the first ball a query for `count` points looks in.
    double firstRadius(int count) const;

    std::vector<Point3> points_;
    Array2D<float> floats_;
    SpatialGrid grid_;
    double reach_ = 0.0;
    // About the distance between neighbouring points of a set spread over a surface.
    double spacing_ = 0.0;
};

// The coordinates of `points` (#P by 3) in double precision.
std::vector<Point3> toPoints(const Array2D<float>& points);

// The spacing of a point set: the median distance from a point to its nearest other point at
// another place (at least `samePlace` mm away; points on one spot count as one place); 0 for a
// set without two places.
double medianSpacing(std::span<const Point3> points, double samePlace);
