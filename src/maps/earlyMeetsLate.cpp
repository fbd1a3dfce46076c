#include "maps/earlyMeetsLate.h"

#include "core/disjointSets.h"
#include "maps/nearbyPoints.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int pairNeighbours = 6;
constexpr double pairRadius = 5.0;
constexpr double lineGap = 5.0;
constexpr int minLinePairs = 3;

// The point of `points` farthest from `from` (the lowest index among equals).
std::size_t farthest(std::span<const Point3> points, const Point3& from) {
    std::size_t best = 0;
    double distance = -1.0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const double d = norm(sub(points[k], from));
        if (d > distance) {
            distance = d;
            best = k;
        }
    }
    return best;
}

} // namespace

std::optional<EarlyMeetsLate> findEarlyMeetsLate(std::span<const Point3> points,
                                                 std::span<const double> times,
                                                 const CycleTime& cycle) {
    if (cycle.periodic) {
        return std::nullopt;
    }
    std::vector<Point3> timed;
    std::vector<double> timedTimes;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (std::isfinite(times[i])) {
            timed.push_back(points[i]);
            timedTimes.push_back(times[i]);
        }
    }
    if (timed.size() < 2) {
        return std::nullopt;
    }
    const auto [low, high] = std::minmax_element(timedTimes.begin(), timedTimes.end());
    const double span = *high - *low;
    const PointIndex index(timed, static_cast<float>(pairRadius), pairNeighbours + 1);
    // Every pair once, by its lower point, ascending: a point is among the neighbours of one of
    // the two at least.
    std::vector<std::pair<int, int>> pairs;
    std::vector<NearbyPoint> near;
    for (int k = 0; k < static_cast<int>(timed.size()); ++k) {
        const auto i = static_cast<std::size_t>(k);
        index.within(timed[i], pairRadius, pairNeighbours + 1, near);
        for (const NearbyPoint& p : near) {
            const auto j = static_cast<std::size_t>(p.index);
            if (p.index != k && std::fabs(timedTimes[j] - timedTimes[i]) > 0.5 * span) {
                pairs.emplace_back(std::min(k, p.index), std::max(k, p.index));
            }
        }
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    std::vector<Point3> middles;
    for (const auto& [a, b] : pairs) {
        middles.push_back(scaled(
            add(timed[static_cast<std::size_t>(a)], timed[static_cast<std::size_t>(b)]), 0.5));
    }
    if (static_cast<int>(middles.size()) < minLinePairs) {
        return std::nullopt;
    }
    // The lines: midpoints joined within the gap.
    DisjointSets line(middles.size());
    const PointIndex middleIndex(middles, static_cast<float>(lineGap));
    for (int k = 0; k < static_cast<int>(middles.size()); ++k) {
        middleIndex.within(middles[static_cast<std::size_t>(k)], lineGap, -1, near);
        for (const NearbyPoint& p : near) {
            line.join(k, p.index);
        }
    }
    std::vector<int> size(middles.size(), 0);
    for (int k = 0; k < static_cast<int>(middles.size()); ++k) {
        ++size[static_cast<std::size_t>(line.find(k))];
    }
    const auto longest =
        static_cast<int>(std::max_element(size.begin(), size.end()) - size.begin());
    if (size[static_cast<std::size_t>(longest)] < minLinePairs) {
        return std::nullopt;
    }
    std::vector<Point3> members;
    Point3 sum{0, 0, 0};
    for (int k = 0; k < static_cast<int>(middles.size()); ++k) {
        if (line.find(k) == longest) {
            members.push_back(middles[static_cast<std::size_t>(k)]);
            sum = add(sum, members.back());
        }
    }
    EarlyMeetsLate e;
    e.pairs = static_cast<int>(members.size());
    e.allPairs = static_cast<int>(middles.size());
    e.spanMs = span;
    std::vector<char> early(timed.size(), 0);
    for (const auto& [a, b] : pairs) {
        const auto i = static_cast<std::size_t>(a);
        const auto j = static_cast<std::size_t>(b);
        early[timedTimes[i] <= timedTimes[j] ? i : j] = 1;
    }
    for (std::size_t k = 0; k < timed.size(); ++k) {
        if (early[k]) {
            e.earlySide.push_back(timed[k]);
        }
    }
    // The line's extent: the farthest midpoint from the farthest one from the first.
    const std::size_t end = farthest(members, members.front());
    e.lengthMm = norm(sub(members[farthest(members, members[end])], members[end]));
    const Point3 mean = scaled(sum, 1.0 / static_cast<double>(members.size()));
    std::size_t nearest = 0;
    for (std::size_t k = 1; k < members.size(); ++k) {
        if (norm(sub(members[k], mean)) < norm(sub(members[nearest], mean))) {
            nearest = k;
        }
    }
    e.centre = members[nearest];
    return e;
}
