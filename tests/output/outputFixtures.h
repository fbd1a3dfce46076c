#pragma once

#include "core/arrays.h"
#include "core/geometry.h"
#include "support/testSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fixtures {

// A case folder with an empty output folder and a run context over it that captures the log.
class OutputCase {
public:
    OutputCase() : run_(dir_.path().string()) {
        std::filesystem::create_directory(dir_.path() / "output");
    }
    const RunContext& run() const { return run_.context(); }
    std::string root() const { return dir_.path().string(); }
    std::string output(const std::string& name) const {
        return testing_support::readFile(dir_.path() / "output" / name);
    }
    bool hasOutput(const std::string& name) const {
        return std::filesystem::exists(dir_.path() / "output" / name);
    }
    std::string logged() const { return run_.logged(); }
    int writeFailures() const { return run_.writeFailures(); }
    const testing_support::TempDir& dir() const { return dir_; }

private:
    testing_support::TempDir dir_;
    testing_support::CapturedRun run_;
};

inline Array2D<float> points(const std::vector<Vec3>& rows) {
    Array2D<float> set(static_cast<int>(rows.size()), 3, 0.0f);
    for (int i = 0; i < set.rows(); ++i) {
        for (int k = 0; k < 3; ++k) {
            set[i][k] = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
        }
    }
    return set;
}

} // namespace fixtures
