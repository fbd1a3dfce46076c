#include "core/activationTime.h"

#include "core/numeric.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// From a positive `lat` below `limit`, the additions of `step` that stay inside lat's binade
// [2^(e-1), 2^e), taken at once. The floats of a binade are evenly spaced, and once one addition
// has rounded onto that spacing (a tie rounds to an even multiple), every later addition inside
// the binade adds the same amount d. So the values lat + step, + d, + 2d, ... are the ones the
// plain loop visits, all exact in double. Returns the first of them at `limit` or later, else the
// last one before the binade ends, else `lat` itself when no such run starts here.
float leapWithinBinade(float lat, float limit, float step) {
    int exponent = 0;
    std::frexp(lat, &exponent);
    const double binadeEnd = std::ldexp(1.0, exponent);
    const float first = lat + step;
    const float second = first + step;
    if (!(first > lat && first < limit && second > first &&
          static_cast<double>(second) < binadeEnd)) {
        return lat;
    }
    const double origin = first;
    const double d = static_cast<double>(second) - origin;
    const auto at = [&](std::int64_t j) { return origin + static_cast<double>(j) * d; };
    // The last run value inside the binade.
    auto last = static_cast<std::int64_t>(std::floor((binadeEnd - origin) / d));
    while (last > 0 && !(at(last) < binadeEnd)) {
        --last;
    }
    while (at(last + 1) < binadeEnd) {
        ++last;
    }
    if (at(last) < static_cast<double>(limit)) {
        return static_cast<float>(at(last));
    }
    // The first run value at the limit or later.
    auto reach =
        std::clamp(static_cast<std::int64_t>(std::ceil((static_cast<double>(limit) - origin) / d)),
                   std::int64_t{1}, last);
    while (reach > 1 && at(reach - 1) >= static_cast<double>(limit)) {
        --reach;
    }
    while (at(reach) < static_cast<double>(limit)) {
        ++reach;
    }
    return static_cast<float>(at(reach));
}

} // namespace

float checkData(float lat, int time, int period) {
    if (std::isnan(lat)) {
        return notANumber;
    }
    if (lat < static_cast<float>(-2LL * period)) {
        return -1.0f;
    }
    // Adds the period one float addition at a time until `time` is reached, with runs of equal
    // additions taken at once, so the cost follows the binades crossed, not the distance.
    const float limit = static_cast<float>(time);
    const float step = static_cast<float>(period);
    while (lat < limit) {
        const float next = lat + step;
        // A period below 1, or one too small to move a float this large, can never reach `time`.
        if (!(next > lat)) {
            return notANumber;
        }
        lat = next;
        if (lat < limit && lat > 0.0f) {
            lat = leapWithinBinade(lat, limit, step);
        }
    }
    return lat;
}

float checkData(const float* timeData, int time) {
    for (int i = 0; i < 2; ++i) {
        if (std::isnan(timeData[i])) {
            return notANumber;
        }
        if (timeData[i] > static_cast<float>(time)) {
            return timeData[i];
        }
    }
    return notANumber;
}

int findAT(std::span<const float> at, int time) {
    if (at.empty() || at[0] == -1.0f) {
        return -1;
    }
    const float limit = static_cast<float>(time);
    if (at[0] > limit) {
        return truncToInt(at[0]);
    }
    for (std::size_t k = 1; k < at.size(); ++k) {
        if (at[k] == -1.0f) {
            break;
        }
        if (at[k] > limit) {
            return truncToInt(at[k]);
        }
    }
    return truncToInt(at[0]);
}

Array2D<float> selectAT(const Array2D<float>& at, int t, int count) {
    Array2D<float> selected = create2dArrayFloat(count, 2, 0.0f);
    const int points = std::min(count, at.rows());
    for (int i = 0; i < points; ++i) {
        const int first = findAT(at.row(i), t);
        selected[i][0] = static_cast<float>(first);
        const int following = truncToInt(static_cast<double>(selected[i][0]) + 1.0);
        selected[i][1] = static_cast<float>(findAT(at.row(i), following));
    }
    return selected;
}

double lastActivation(const Array2D<float>& series) {
    double last = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < series.rows(); ++i) {
        for (const float time : series.row(i)) {
            if (time == -1.0f) {
                break;
            }
            if (std::isfinite(time) && !(static_cast<double>(time) <= last)) {
                last = time;
            }
        }
    }
    return last;
}

std::optional<std::int64_t> cyclePhase(float lat, int shift, int period) {
    if (std::isnan(lat)) {
        return std::nullopt;
    }
    const int truncated = truncToInt(lat);
    if (truncated == INT_MIN) {
        return std::nullopt;
    }
    const std::int64_t folded =
        (static_cast<std::int64_t>(truncated) - shift + period) % static_cast<std::int64_t>(period);
    if (folded < 0) {
        return std::nullopt;
    }
    return folded;
}
