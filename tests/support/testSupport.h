#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `content` to the file `name` under the folder (creating sub-folders) and returns its
    // full path.
    std::string write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& file);

// What a finished child process left behind.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    bool timedOut = false; // killed after the time limit
};

// Runs `program` with `args` (no shell involved) and collects its exit status and both streams.
// `environment` entries ("NAME=value") are added to the test's own environment. A program still
// running after `limit` (when not zero) is killed; its status is then 128 + 9.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment = {},
                     std::chrono::seconds limit = std::chrono::seconds{0});

// Runs the engine executable of this build.
RunResult runEngine(const std::vector<std::string>& args,
                    const std::vector<std::string>& environment = {},
                    std::chrono::seconds limit = std::chrono::seconds{0});

// Runs a program of tools/ of this build.
RunResult runTool(const std::string& tool, const std::vector<std::string>& args);

std::string dataPath(const std::string& name);

} // namespace testing_support
