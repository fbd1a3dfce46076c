#pragma once

#include "front/meshFields.h"

#include <mutex>
#include <optional>
#include <utility>

// The speed and mesh files of a time series carry no window start in their names: they hold the
// fields of the window with the largest start. The windows hand their fields in as they finish,
// in any order, and the files are written once from what is kept, so that no window formats and
// writes two files of the whole mesh that a later window replaces.
class LatestWindowFields {
public:
    // Keeps `fields` when `t` is the largest start handed in so far.
    void offer(int t, MeshFields fields) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!latest_ || t >= latest_->t) {
            latest_ = Kept{t, std::move(fields)};
        }
    }
    // The fields kept, or none when no window handed any in. Read once the windows are done.
    const MeshFields* fields() const { return latest_ ? &latest_->fields : nullptr; }

private:
    struct Kept {
        int t;
        MeshFields fields;
    };
    std::mutex mutex_;
    std::optional<Kept> latest_;
};
