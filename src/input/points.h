#pragma once

#include "core/arrays.h"

#include <vector>

// Slots of one point's activation-time series; the times stand in input order, -1 fills the
// slots after the last one, so a series holds at most seriesLength - 1 times.
inline constexpr int seriesLength = 100;

// Points with one activation time each: a single map as read, thinned or carried onto the
// mesh. Times in ms; NaN marks a point without activation (scar), -1 a point no line was read
// for.
struct MapPoints {
    Array2D<float> coords;    // #P by 3: x, y, z in mm
    std::vector<float> times; // #P

    int count() const { return coords.rows(); }
    bool operator==(const MapPoints&) const = default;
};

// Points with a series of activation times each: a time series as read.
struct SeriesPoints {
    Array2D<float> coords; // #P by 3: x, y, z in mm
    Array2D<float> series; // #P by seriesLength: the times in ms, then -1

    int count() const { return coords.rows(); }
    bool operator==(const SeriesPoints&) const = default;
};

// The points of `map` whose entry in `keep` is not 0, in their order.
MapPoints selectPoints(const MapPoints& map, const std::vector<char>& keep);

// Thins a single map: in input order, a point is dropped when a point kept before it lies
// closer than `distance` in space and closer than `time` in activation time (both strict); a
// missing activation time never matches. An empty map gives one point at (-1, -1, -1) with the
// time -1.
MapPoints thinMap(const MapPoints& map, float time, float distance);
