#include "random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace validate {

double Random::logBetween(double a, double b) {
    return std::exp(between(std::log(a), std::log(b)));
}

int Random::integer(int a, int b) {
    const int k = a + static_cast<int>(uniform() * (b - a + 1));
    return std::min(k, b);
}

double Random::gaussian() {
    // Box-Muller.
    const double u = std::max(uniform(), 1e-12);
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * uniform());
}

Point3 Random::direction() {
    const double z = between(-1.0, 1.0);
    const double a = between(0.0, 2.0 * std::numbers::pi);
    const double s = std::sqrt(std::max(0.0, 1.0 - z * z));
    return {s * std::cos(a), s * std::sin(a), z};
}

} // namespace validate
