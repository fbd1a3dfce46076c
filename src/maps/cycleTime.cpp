#include "maps/cycleTime.h"

#include "core/numeric.h"

#include <algorithm>
#include <cmath>
#include <vector>

double CycleTime::difference(double a, double b) const {
    const double d = b - a;
    if (!periodic) {
        return d;
    }
    double r = std::fmod(d, cycleLength);
    if (r > 0.5 * cycleLength) {
        r -= cycleLength;
    } else if (r <= -0.5 * cycleLength) {
        r += cycleLength;
    }
    return r;
}

double CycleTime::wrap(double t) const {
    if (!periodic) {
        return t;
    }
    double r = std::fmod(t - offset, cycleLength);
    if (r < 0.0) {
        r += cycleLength;
    }
    return offset + r;
}

CycleTime cycleTimeOf(std::span<const double> times, double cycleLength) {
    std::vector<double> sorted;
    for (const double t : times) {
        if (std::isfinite(t)) {
            sorted.push_back(t);
        }
    }
    CycleTime c;
    c.cycleLength = cycleLength;
    if (sorted.empty() || !(cycleLength > 0.0)) {
        return c;
    }
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) {
        return sorted[static_cast<std::size_t>(
            truncToInt(q * static_cast<double>(sorted.size() - 1)))];
    };
    c.offset = sorted.front();
    c.periodic = at(0.95) - at(0.05) > 0.5 * cycleLength;
    return c;
}
