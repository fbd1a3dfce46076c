#pragma once

#include "maps/cycleTime.h"
#include "maps/surfaceMesh.h"

#include <optional>
#include <span>
#include <vector>

// Where early activation meets late in a single beat: neighbouring measured points (each point
// with its 6 nearest others within 5 mm) whose times differ by more than half the map's span
// (its latest minus its earliest time). Such a line may be a line of block, a reentry read as
// one beat, or a change of the reference annotation between the two sides; the map cannot say
// which. The pairs whose midpoints lie within 5 mm of one another form one line; the longest
// line, by its pairs, is reported.
struct EarlyMeetsLate {
    // The pairs of the line, and all such pairs of the map.
    int pairs = 0;
    int allPairs = 0;
    // About how long the line is (the largest distance between the midpoints of its pairs, mm).
    double lengthMm = 0.0;
    // The midpoint of the line's pairs nearest their mean.
    Point3 centre{0, 0, 0};
    // The map's span, ms.
    double spanMs = 0.0;
    // The earlier point of every such pair of the map, each once, in the order of the points.
    std::vector<Point3> earlySide;
};

// The line of a map read as plain times, of at least 3 pairs; nothing for periodic times, where
// early meets late along the wrap of the cycle by nature, or when there is no such line.
std::optional<EarlyMeetsLate> findEarlyMeetsLate(std::span<const Point3> points,
                                                 std::span<const double> times,
                                                 const CycleTime& cycle);
