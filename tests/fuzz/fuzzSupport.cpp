#include "fuzz/fuzzSupport.h"

#include "pipeline/run.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

namespace fuzz_support {

void silenceStandardOutput() {
#ifdef _WIN32
    const char* const nowhere = "NUL";
#else
    const char* const nowhere = "/dev/null";
#endif
    if (std::freopen(nowhere, "w", stdout) == nullptr) {
        std::perror("freopen");
    }
}

namespace {

void removeScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder(), ignored);
}

} // namespace

const std::string& scratchFolder() {
    static const std::string folder = [] {
        // A new folder under a random name: create_directory says whether it made it.
        const auto base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto candidate = base / ("kavro-fuzz-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                return candidate.string();
            }
        }
        throw std::runtime_error("cannot create a scratch folder under " + base.string());
    }();
    // Registered after the name is built, so the removal runs before the name is destroyed.
    [[maybe_unused]] static const int registered = std::atexit(removeScratchFolder);
    return folder;
}

void writeFile(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string sphereMesh(int points) {
    std::ostringstream text;
    const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < points; ++i) {
        const double z = 1.0 - 2.0 * (i + 0.5) / points;
        const double r = std::sqrt(1.0 - z * z);
        const double angle = golden * i;
        text << i << " : " << 20.0 * r * std::cos(angle) << ' ' << 20.0 * r * std::sin(angle) << ' '
             << 20.0 * z << " -1\n";
    }
    return text.str();
}

int lineCount(std::string_view data) {
    int lines = 0;
    for (const char c : data) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines + (!data.empty() && data.back() != '\n' ? 1 : 0);
}

int runEngine(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"kavro-engine"};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    StandardOutputSink console;
    const int status = engineMain(static_cast<int>(argv.size()), argv.data(), console);
    std::fflush(stdout);
    return status;
}

} // namespace fuzz_support
