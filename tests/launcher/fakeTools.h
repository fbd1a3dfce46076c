#pragma once

// Helpers of the launcher tests: fake programs first on PATH that record how they were called,
// and guards that change the process's PATH or working folder for one test.

#include "core/platform/executablePath.h"
#include "support/testSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace launcher_testing {

// A folder of fake programs: copies of the stand-in tests/launcher/fakeProgram.cpp. Each
// appends one line to the shared log,
//   NAME [ARG1] [ARG2] ... in FOLDER
// (FOLDER the physical working folder), prints a version line when asked for the version, and
// exits with the status chosen for that call.
class FakeTools {
public:
    FakeTools(std::filesystem::path folder, std::filesystem::path log)
        : folder_(std::move(folder)), log_(std::move(log)) {
        std::filesystem::create_directories(folder_);
    }

    const std::filesystem::path& folder() const { return folder_; }

    // A fake `name` that answers a call with "--version" with `versionStatus` and any other
    // call with `status`.
    void add(const std::string& name, int versionStatus, int status) const {
        const auto program = folder_ / (name + std::string(platform::executableSuffix));
        std::filesystem::copy_file(KAVRO_FAKE_PROGRAM_PATH, program,
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream settings(folder_ / (name + ".fake"), std::ios::binary);
        settings << log_.string() << "\n" << versionStatus << "\n" << status << "\n";
    }

    // The recorded calls, in order.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::istringstream in(testing_support::readFile(log_));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path log_;
};

// Puts `folder` first on PATH until the guard goes; with `alone`, makes it the only folder on
// PATH, so that no program of the machine (its own python3) answers in place of a fake.
class PathFirst {
public:
    explicit PathFirst(const std::filesystem::path& folder, bool alone = false) {
        const char* path = std::getenv("PATH");
        saved_ = path != nullptr ? path : "";
        set(alone ? folder.string() : folder.string() + pathSeparator + saved_);
    }
    ~PathFirst() { set(saved_); }
    PathFirst(const PathFirst&) = delete;
    PathFirst& operator=(const PathFirst&) = delete;

private:
#ifdef _WIN32
    static constexpr char pathSeparator = ';';
    static void set(const std::string& value) {
        ::_putenv_s("PATH", value.c_str());
    }
#else
    static constexpr char pathSeparator = ':';
    static void set(const std::string& value) {
        ::setenv("PATH", value.c_str(), 1);
    }
#endif
    std::string saved_;
};

// Makes `folder` the working folder until the guard goes.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder)
        : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path saved_;
};

// The physical form of `folder`, as the fakes record it.
inline std::string physical(const std::filesystem::path& folder) {
    return std::filesystem::canonical(folder).string();
}

} // namespace launcher_testing
