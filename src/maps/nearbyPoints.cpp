#include "maps/nearbyPoints.h"

#include "core/parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

bool closer(const NearbyPoint& x, const NearbyPoint& y) {
    return x.distance < y.distance || (x.distance == y.distance && x.index < y.index);
}

} // namespace

std::vector<Point3> toPoints(const Array2D<float>& points) {
    std::vector<Point3> out(static_cast<std::size_t>(points.rows()));
    for (int i = 0; i < points.rows(); ++i) {
        out[static_cast<std::size_t>(i)] = {points(i, 0), points(i, 1), points(i, 2)};
    }
    return out;
}

PointIndex::PointIndex(std::span<const Point3> points, float cellSize, int usualCount)
    : points_(points.begin(), points.end()), floats_(static_cast<int>(points.size()), 3, 0.0f) {
    Point3 low{0, 0, 0};
    Point3 high{0, 0, 0};
    for (std::size_t i = 0; i < points_.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            const double x = points_[i][static_cast<std::size_t>(c)];
            floats_(static_cast<int>(i), c) = static_cast<float>(x);
            low[static_cast<std::size_t>(c)] =
                i == 0 ? x : std::min(low[static_cast<std::size_t>(c)], x);
            high[static_cast<std::size_t>(c)] =
                i == 0 ? x : std::max(high[static_cast<std::size_t>(c)], x);
        }
    }
    reach_ = norm(sub(high, low)) + 1.0;
    spacing_ = points_.empty() ? 0.0 : reach_ / std::sqrt(static_cast<double>(points_.size()));
    if (usualCount > 0) {
        cellSize = std::min(cellSize, static_cast<float>(firstRadius(usualCount)));
    }
    grid_ = SpatialGrid(floats_, size(), cellSize);
}

double PointIndex::firstRadius(int count) const {
    // A disc of this radius on a surface with the set's spacing holds about twice `count`.
    return spacing_ * std::sqrt(2.0 * static_cast<double>(count) / std::numbers::pi);
}

void PointIndex::collect(const Point3& q, double radius, std::vector<NearbyPoint>& out) const {
    const float fq[3] = {static_cast<float>(q[0]), static_cast<float>(q[1]),
                         static_cast<float>(q[2])};
    // The grid's float test with a hair of margin; the exact test is on the double distances.
    grid_.visitWithinRadius(fq, static_cast<float>(radius) * 1.0001f + 1e-4f, true, [&](int i) {
        const double d = norm(sub(points_[static_cast<std::size_t>(i)], q));
        if (d <= radius) {
            out.push_back({i, d});
        }
        return true;
    });
}

void PointIndex::within(const Point3& q, double radius, int maxCount,
                        std::vector<NearbyPoint>& out) const {
    out.clear();
    if (maxCount > 0) {
        for (double r = firstRadius(maxCount); r > 0.0 && r < radius; r *= 2.0) {
            collect(q, r, out);
            if (static_cast<int>(out.size()) >= maxCount) {
                break;
            }
            out.clear();
        }
    }
    if (out.empty()) {
        collect(q, radius, out);
    }
    if (maxCount >= 0 && static_cast<int>(out.size()) > maxCount) {
        std::nth_element(out.begin(), out.begin() + maxCount, out.end(), closer);
        out.resize(static_cast<std::size_t>(maxCount));
    }
    std::sort(out.begin(), out.end(), closer);
}

NearbyPoint PointIndex::nearest(const Point3& q) const {
    const float fq[3] = {static_cast<float>(q[0]), static_cast<float>(q[1]),
                         static_cast<float>(q[2])};
    const int found = grid_.nearest(fq, std::numeric_limits<float>::max());
    if (found < 0) {
        return {-1, std::numeric_limits<double>::infinity()};
    }
    // The float search can differ from the double distances by a rounding: settle among the
    // points within a hair of the one it found.
    const double d = norm(sub(points_[static_cast<std::size_t>(found)], q));
    std::vector<NearbyPoint> near;
    within(q, d * 1.000001 + 1e-6, -1, near);
    return near.empty() ? NearbyPoint{found, d} : near.front();
}

void PointIndex::nearestK(const Point3& q, int k, int self, std::vector<NearbyPoint>& out) const {
    out.clear();
    if (k <= 0 || size() <= 1) {
        return;
    }
    const NearbyPoint first = nearest(q);
    // Start near the spacing of points spread over a surface of the set's extent.
    double radius = std::max(first.distance * 3.0, reach_ / std::sqrt(static_cast<double>(size())));
    for (;;) {
        within(q, radius, k + 1, out);
        std::erase_if(out, [self](const NearbyPoint& p) { return p.index == self; });
        if (static_cast<int>(out.size()) >= k || radius > reach_) {
            break;
        }
        radius *= 2.0;
    }
    if (static_cast<int>(out.size()) > k) {
        out.resize(static_cast<std::size_t>(k));
    }
}

double medianSpacing(std::span<const Point3> points, double samePlace) {
    if (points.size() < 2) {
        return 0.0;
    }
    const PointIndex index(points, 2.0f);
    const auto count = static_cast<std::int64_t>(points.size());
    std::vector<double> nearest(points.size(), std::numeric_limits<double>::infinity());
    RegionFailure failure;
#pragma omp parallel
    {
        std::vector<NearbyPoint> near;
#pragma omp for schedule(dynamic, 256)
        for (std::int64_t i = 0; i < count; ++i) {
            failure.run([&] {
                const auto k = static_cast<std::size_t>(i);
                // The nearest few, then more while all of them share the point's place.
                for (int wanted = 8; wanted <= 8 * 1024; wanted *= 8) {
                    index.nearestK(points[k], wanted, static_cast<int>(i), near);
                    const auto other =
                        std::find_if(near.begin(), near.end(),
                                     [&](const NearbyPoint& p) { return p.distance >= samePlace; });
                    if (other != near.end()) {
                        nearest[k] = other->distance;
                        break;
                    }
                    if (static_cast<int>(near.size()) < wanted) {
                        break;
                    }
                }
            });
        }
    }
    failure.rethrow();
    std::erase_if(nearest, [](double d) { return !std::isfinite(d); });
    if (nearest.empty()) {
        return 0.0;
    }
    const auto mid = nearest.begin() + static_cast<std::ptrdiff_t>(nearest.size() / 2);
    std::nth_element(nearest.begin(), mid, nearest.end());
    return *mid;
}
