#pragma once

#include "maps/surfaceMesh.h"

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

// What the times of neighbouring points say about the wrap of the cycle. Every point is paired
// with its 6 nearest others, however far they lie in a sparse map (pairs closer than 0.5 mm are
// one place and left out).
// A pair whose times differ by more than half the cycle lies across the wrap: read periodically,
// its step is the rest of the cycle. A step is one of the wave when its time per length is at
// most twice the map's median time per length of the pairs within the cycle.
struct WrapEvidence {
    int pairs = 0;
    // Pairs across the wrap, and those of them whose circular step is one of the wave.
    int wrapPairs = 0;
    int frontPairs = 0;
    // The median time per length (ms/mm) of the pairs within the cycle.
    double medianSlowness = 0.0;
    // Whether the steps of the wave close a path around which the phase turns by a cycle.
    bool winds = false;
};
WrapEvidence wrapEvidenceOf(std::span<const Point3> points, std::span<const double> times,
                            double cycleLength);

// The reading of a map's times: periodic when the activation wraps, that is when the earliest
// and latest times meet along a front (at least 3 pairs across the wrap whose circular steps are
// steps of the wave, and at least a fifth of the square root of all pairs: a front across the
// map crosses about that many) and the phase turns by a whole cycle around a path through them
// (around an obstacle or a line of block); else
// plain, whatever part of the cycle the times take. A single beat is plain at every cycle length
// longer than its span: no pair of its points differs by more than half such a cycle unless early
// meets late across a line, and there the step is a jump, not one of the wave. The offset is the
// earliest time. NaN times are left out.
CycleTime cycleTimeOf(std::span<const Point3> points, std::span<const double> times,
                      double cycleLength);
