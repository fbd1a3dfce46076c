#include "maps/cycleTime.h"

#include "core/disjointSets.h"
#include "core/parallel.h"
#include "maps/nearbyPoints.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The neighbours of a point that its pairs are formed with.
constexpr int pairNeighbours = 6;
// Points closer than this (mm) are one place: their difference is noise, not a gradient.
constexpr double samePlace = 0.5;
// A step across the wrap of the cycle is a step of the wave when its time per length is at most
// this many times the map's median time per length between neighbours.
constexpr double conductionFactor = 2.0;
// The least number of such steps that make a front: 2, and 0.15 of the square root of the map's
// pairs (a front across a map of N pairs crosses about sqrt(N) of them: its length over the
// spacing).
constexpr int minFrontPairs = 2;
constexpr double minFrontRoot = 0.15;

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    const std::size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid),
                     values.end());
    return values[mid];
}

struct Step {
    int from;
    int to;
    // Time per length (ms/mm): of the plain difference, or across the wrap of the cycle.
    double slowness;
    // +1 when `to` activates in the cycle after `from` (the plain difference is below -CL / 2),
    // -1 for the cycle before, 0 for a step within the cycle.
    int wrap;
};

// Whether the wrap steps close a path around which the phase turns: give every group of points
// joined by steps within the cycle a whole number of cycles so that each wrap step adds its
// +1 or -1; a wrap step that contradicts the numbers given is such a path.
bool phaseWinds(std::size_t count, const std::vector<Step>& steps) {
    DisjointSets groups(count);
    for (const Step& s : steps) {
        if (s.wrap == 0) {
            groups.join(s.from, s.to);
        }
    }
    std::vector<std::vector<std::pair<int, int>>> links(count);
    for (const Step& s : steps) {
        if (s.wrap != 0) {
            const int a = groups.find(s.from);
            const int b = groups.find(s.to);
            if (a == b) {
                return true;
            }
            links[static_cast<std::size_t>(a)].emplace_back(b, s.wrap);
            links[static_cast<std::size_t>(b)].emplace_back(a, -s.wrap);
        }
    }
    constexpr int unset = std::numeric_limits<int>::min();
    std::vector<int> cycles(count, unset);
    std::vector<int> stack;
    for (std::size_t start = 0; start < count; ++start) {
        if (links[start].empty() || cycles[start] != unset) {
            continue;
        }
        cycles[start] = 0;
        stack.assign(1, static_cast<int>(start));
        while (!stack.empty()) {
            const auto g = static_cast<std::size_t>(stack.back());
            stack.pop_back();
            for (const auto& [next, add] : links[g]) {
                int& c = cycles[static_cast<std::size_t>(next)];
                if (c == unset) {
                    c = cycles[g] + add;
                    stack.push_back(next);
                } else if (c != cycles[g] + add) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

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

WrapEvidence wrapEvidenceOf(std::span<const Point3> points, std::span<const double> times,
                            double cycleLength) {
    WrapEvidence e;
    std::vector<int> timed;
    std::vector<Point3> timedPoints;
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (std::isfinite(times[i])) {
            timed.push_back(static_cast<int>(i));
            timedPoints.push_back(points[i]);
        }
    }
    if (timed.size() < 2 || !(cycleLength > 0.0)) {
        return e;
    }
    const auto timeOf = [&](int k) {
        return times[static_cast<std::size_t>(timed[static_cast<std::size_t>(k)])];
    };
    const PointIndex index(timedPoints, 5.0f);
    // Each point's pairs with its neighbours in a slot of its own; then every pair once, by its
    // lower point, ascending (a point is among the neighbours of one of the two at least).
    const auto count = static_cast<int>(timed.size());
    std::vector<std::vector<std::pair<int, int>>> slots(timed.size());
    RegionFailure failure;
#pragma omp parallel
    {
        std::vector<NearbyPoint> near;
#pragma omp for schedule(dynamic, 256)
        for (int k = 0; k < count; ++k) {
            failure.run([&] {
                index.nearestK(timedPoints[static_cast<std::size_t>(k)], pairNeighbours, k, near);
                for (const NearbyPoint& p : near) {
                    if (p.index != k && p.distance >= samePlace) {
                        slots[static_cast<std::size_t>(k)].emplace_back(std::min(k, p.index),
                                                                        std::max(k, p.index));
                    }
                }
            });
        }
    }
    failure.rethrow();
    std::vector<std::pair<int, int>> pairs;
    for (const auto& slot : slots) {
        pairs.insert(pairs.end(), slot.begin(), slot.end());
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    std::vector<Step> steps;
    std::vector<double> within;
    for (const auto& [a, b] : pairs) {
        const double length = norm(sub(timedPoints[static_cast<std::size_t>(a)],
                                       timedPoints[static_cast<std::size_t>(b)]));
        const double d = timeOf(b) - timeOf(a);
        Step s{a, b, std::fabs(d) / length, 0};
        if (std::fabs(d) > 0.5 * cycleLength) {
            s.wrap = d < 0.0 ? 1 : -1;
            s.slowness = (cycleLength - std::fabs(d)) / length;
        } else {
            within.push_back(s.slowness);
        }
        steps.push_back(s);
    }
    e.pairs = static_cast<int>(steps.size());
    e.medianSlowness = median(within);
    // The steps of the wave: within the cycle, those no slower than the bound; across the wrap,
    // those whose circular difference is no slower either.
    const double bound = conductionFactor * e.medianSlowness;
    std::vector<Step> wave;
    for (const Step& s : steps) {
        if (s.wrap != 0) {
            ++e.wrapPairs;
            if (s.slowness <= bound) {
                ++e.frontPairs;
                wave.push_back(s);
            }
        } else {
            wave.push_back(s);
        }
    }
    e.winds = e.frontPairs > 0 && phaseWinds(timed.size(), wave);
    return e;
}

CycleTime cycleTimeOf(std::span<const Point3> points, std::span<const double> times,
                      double cycleLength) {
    CycleTime c;
    c.cycleLength = cycleLength;
    double earliest = std::numeric_limits<double>::infinity();
    for (const double t : times) {
        if (std::isfinite(t)) {
            earliest = std::min(earliest, t);
        }
    }
    if (!std::isfinite(earliest) || !(cycleLength > 0.0)) {
        return c;
    }
    c.offset = earliest;
    const WrapEvidence e = wrapEvidenceOf(points, times, cycleLength);
    c.periodic = e.frontPairs >= minFrontPairs &&
                 e.frontPairs >= minFrontRoot * std::sqrt(static_cast<double>(e.pairs)) && e.winds;
    return c;
}
