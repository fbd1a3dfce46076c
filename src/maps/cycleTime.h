#pragma once

#include <span>

// How activation times relate within the cycle: a focal map is read as plain times; a reentrant
// map is periodic in the cycle length, so a time and the same time plus a cycle are one phase.
struct CycleTime {
    bool periodic = false;
    double cycleLength = 0.0;
    // Periodic times are given back within [offset, offset + cycleLength).
    double offset = 0.0;

    // b - a: plain, or the circular difference within (-cycleLength / 2, cycleLength / 2].
    double difference(double a, double b) const;
    // `t` moved by whole cycles into [offset, offset + cycleLength) (plain times unchanged).
    double wrap(double t) const;
};

// The reading of a map's times: periodic when the times between their 5th and 95th percentile
// span more than half the cycle length (activation occupies most of the cycle, as in a
// reentrant rhythm), else plain. The offset is the earliest time. NaN times are left out.
CycleTime cycleTimeOf(std::span<const double> times, double cycleLength);
