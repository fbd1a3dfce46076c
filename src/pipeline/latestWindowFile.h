#pragma once

#include <climits>
#include <cstdint>
#include <mutex>

// The speed and mesh files of a time series carry no window start in their names, so every
// window with fronts writes the same two paths. Each keeps the content of the window with the
// largest start that wrote it, whatever the order in which the workers finish: the gate decides
// and writes under one lock.
class LatestWindowFile {
public:
    template <typename Write>
    void writeIfLatest(int t, Write write) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (static_cast<std::int64_t>(t) >= latest_) {
            latest_ = t;
            write();
        }
    }

private:
    std::mutex mutex_;
    std::int64_t latest_ = INT64_MIN;
};
