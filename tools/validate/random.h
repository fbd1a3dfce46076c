#pragma once

#include "maps/surfaceMesh.h"

#include <cstdint>
#include <random>

namespace validate {

// Random numbers that are the same on every standard library: the raw output of the Mersenne
// twister, turned into numbers here rather than by the library's distributions. Every case owns
// one, seeded from the run's seed and the case number.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    // Uniform in [0, 1), 27 bits.
    double uniform() { return static_cast<double>(engine_() >> 5) / 134217728.0; }
    double between(double a, double b) { return a + (b - a) * uniform(); }
    // exp of a uniform number between log a and log b.
    double logBetween(double a, double b);
    // An integer in [a, b], both included.
    int integer(int a, int b);
    // Standard normal (Box-Muller).
    double gaussian();
    // A unit vector, uniform on the sphere.
    Point3 direction();

private:
    std::mt19937 engine_;
};

} // namespace validate
