#include "detect/loop.h"

#include <limits>

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
const Vec3 noCore{notANumber, notANumber, notANumber};

} // namespace

Loop::Loop(int size, float length, const int* arr, const LoopScores& ver, const Vec3& mean,
           const float* phases)
    : size_(size), range_(ver[2]), length_(length), variance_(ver[0]), intervar_(ver[1]) {
    const auto count = static_cast<std::size_t>(size > 0 ? size : 0);
    auto block = std::make_shared<Arrays>();
    block->cycle.assign(arr, arr + count);
    block->phases.assign(phases, phases + count);
    block->core = mean;
    arrays_ = std::move(block);
}

const Vec3& Loop::getCore() const {
    return arrays_ ? arrays_->core : noCore;
}

std::span<const int> Loop::cycle() const {
    return arrays_ ? std::span<const int>(arrays_->cycle) : std::span<const int>();
}

std::span<const float> Loop::phases() const {
    return arrays_ ? std::span<const float>(arrays_->phases) : std::span<const float>();
}
