#pragma once

// Helpers of the launcher tests: fake programs first on PATH that record how they were called,
// and guards that change the process's PATH or working folder for one test.

#include "support/testSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace launcher_testing {

// A folder of fake programs. Each appends one line to the shared log,
//   NAME [ARG1] [ARG2] ... in FOLDER
// (FOLDER the physical working folder), prints a version line when asked for "--version", and
// exits with the status chosen for that call.
class FakeTools {
public:
    FakeTools(std::filesystem::path folder, std::filesystem::path log)
        : folder_(std::move(folder)), log_(std::move(log)) {
        std::filesystem::create_directories(folder_);
    }

    const std::filesystem::path& folder() const { return folder_; }

    // A fake `name` that answers "--version" with `versionStatus` and any other call with
    // `status`.
    void add(const std::string& name, int versionStatus, int status) const {
        const auto file = folder_ / name;
        std::ofstream script(file);
        script << "#!/bin/sh\n"
               << "{ printf '%s' '" << name << "'\n"
               << "  for a in \"$@\"; do printf ' [%s]' \"$a\"; done\n"
               << "  printf ' in %s\\n' \"$(pwd -P)\"; } >> '" << log_.string() << "'\n"
               << "if [ \"$1\" = --version ]; then echo 'Python 3.99.0 (fake " << name
               << ")'; exit " << versionStatus << "; fi\n"
               << "exit " << status << "\n";
        script.close();
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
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

// Puts `folder` first on PATH until the guard goes.
class PathFirst {
public:
    explicit PathFirst(const std::filesystem::path& folder) {
        const char* path = std::getenv("PATH");
        saved_ = path != nullptr ? path : "";
        const std::string changed = folder.string() + ":" + saved_;
        ::setenv("PATH", changed.c_str(), 1);
    }
    ~PathFirst() { ::setenv("PATH", saved_.c_str(), 1); }
    PathFirst(const PathFirst&) = delete;
    PathFirst& operator=(const PathFirst&) = delete;

private:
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
