#pragma once

#include "core/arrays.h"
#include "core/geometry.h"
#include "support/pointSets.h"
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

using testing_support::points;

} // namespace fixtures
