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
    // `cellSize` as for SpatialGrid: about the usual query radius.
    PointIndex(std::span<const Point3> points, float cellSize);

    int size() const { return static_cast<int>(points_.size()); }
    const Point3& point(int i) const { return points_[static_cast<std::size_t>(i)]; }

    // The points within `radius` of q (inclusive), nearest first (ties by index), at most
    // `maxCount` of them (all when maxCount < 0). Replaces the contents of `out`.
    void within(const Point3& q, double radius, int maxCount, std::vector<NearbyPoint>& out) const;
    // The nearest point to q (lowest index among equals), or index -1 when the set is empty.
    NearbyPoint nearest(const Point3& q) const;
    // The `k` nearest points to q other than `self` (nearest first, ties by index).
    void nearestK(const Point3& q, int k, int self, std::vector<NearbyPoint>& out) const;

private:
    std::vector<Point3> points_;
    Array2D<float> floats_;
    SpatialGrid grid_;
    double reach_ = 0.0;
};

// The coordinates of `points` (#P by 3) in double precision.
std::vector<Point3> toPoints(const Array2D<float>& points);
