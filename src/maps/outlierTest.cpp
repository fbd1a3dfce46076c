#include "maps/outlierTest.h"

#include "core/parallel.h"
#include "maps/nearbyPoints.h"

#include <algorithm>
#include <cmath>

namespace {

double median(std::vector<double>& values) {
    const std::size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid),
                     values.end());
    const double upper = values[mid];
    if (values.size() % 2 == 1) {
        return upper;
    }
    return 0.5 * (upper + *std::max_element(values.begin(),
                                            values.begin() + static_cast<std::ptrdiff_t>(mid)));
}

} // namespace

std::vector<char> findOutliers(std::span<const Point3> points, std::span<const double> times,
                               const CycleTime& cycle, const FieldSettings& s) {
    std::vector<int> timed;
    std::vector<Point3> timedPoints;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (std::isfinite(times[i])) {
            timed.push_back(static_cast<int>(i));
            timedPoints.push_back(points[i]);
        }
    }
    std::vector<char> outlier(points.size(), 0);
    const PointIndex index(timedPoints, static_cast<float>(s.outlierRadius), s.fitPoints + 1);
    const auto count = static_cast<std::int64_t>(timed.size());
    RegionFailure failure;
#pragma omp parallel
    {
        std::vector<NearbyPoint> near;
        std::vector<double> differences;
        std::vector<double> deviations;
#pragma omp for schedule(dynamic, 64)
        for (std::int64_t k = 0; k < count; ++k) {
            failure.run([&] {
                const auto i = static_cast<std::size_t>(timed[static_cast<std::size_t>(k)]);
                index.within(points[i], s.outlierRadius, s.fitPoints + 1, near);
                differences.clear();
                for (const NearbyPoint& p : near) {
                    const auto j =
                        static_cast<std::size_t>(timed[static_cast<std::size_t>(p.index)]);
                    if (j != i) {
                        differences.push_back(cycle.difference(times[i], times[j]));
                    }
                }
                if (differences.size() < 3) {
                    return;
                }
                const double m = median(differences);
                deviations.clear();
                for (const double d : differences) {
                    deviations.push_back(std::fabs(d - m));
                }
                const double spread = median(deviations);
                outlier[i] = std::fabs(m) > s.outlierFactor * spread + s.outlierMs ? 1 : 0;
            });
        }
    }
    failure.rethrow();
    return outlier;
}

std::vector<char> findMisfits(const ActivationField& field, std::span<const SurfaceSample> samples,
                              std::span<const double> times, const CycleTime& cycle,
                              const FieldSettings& s) {
    std::vector<double> misfit(samples.size());
    std::vector<double> finite;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        misfit[i] =
            std::fabs(cycle.difference(interpolate(field.times, samples[i], cycle), times[i]));
        if (std::isfinite(misfit[i])) {
            finite.push_back(misfit[i]);
        }
    }
    std::vector<char> out(samples.size(), 0);
    if (finite.empty()) {
        return out;
    }
    const double deviation = 1.4826 * median(finite);
    const double bound = s.outlierFactor * deviation + s.outlierMs;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        out[i] = misfit[i] > bound ? 1 : 0;
    }
    return out;
}
