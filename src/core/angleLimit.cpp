#include "core/angleLimit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

AngleLimit::AngleLimit(float limitDegrees) : limit_(limitDegrees) {
    const double cosine = std::cos(static_cast<double>(limitDegrees) * std::numbers::pi / 180.0);
    clearlyBelow_ = static_cast<float>(cosine + 1e-3);
    clearlyAbove_ = static_cast<float>(cosine - 1e-3);
}

bool AngleLimit::exactly(float ratio) const {
    const float angle = std::acos(std::clamp(ratio, -1.0f, 1.0f));
    const auto degrees = static_cast<float>(static_cast<double>(angle * 180.0f) / std::numbers::pi);
    return degrees > limit_;
}
