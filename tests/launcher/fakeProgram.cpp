// The stand-in for the programs the launcher starts (python3, python, py, sudo), copied by the
// tests under each of those names into a folder first on PATH; the same program on every system. A
// copy named NAME reads NAME.fake beside it:
//   line 1: the log file,
//   line 2: the exit status of a call with "--version" among its arguments,
//   line 3: the exit status of any other call,
// appends one line to the log,
//   NAME [ARG1] [ARG2] ... in FOLDER
// (FOLDER the working folder; " with KAVRO_ENGINE=VALUE" after it when that variable is set),
// prints a version line when asked for the version, and exits with the status chosen for that
// call.
#include "core/platform/console.h"
#include "core/platform/executablePath.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    platform::passConsoleBytesUnchanged();
    if (argc < 1) {
        return 125;
    }
    // The name the shell started it under ("python3" or a full path to it).
    const std::string name = std::filesystem::path(argv[0]).stem().string();
    const auto settingsFile = platform::executableFolder(argv[0]) / (name + ".fake");
    std::ifstream settings(settingsFile, std::ios::binary);
    std::string log;
    int versionStatus = 125;
    int status = 125;
    if (!std::getline(settings, log) || !(settings >> versionStatus >> status)) {
        std::fprintf(stderr, "fake %s: no settings in %s\n", name.c_str(),
                     settingsFile.string().c_str());
        return 125;
    }

    std::string line = name;
    for (int i = 1; i < argc; ++i) {
        line += " [";
        line += argv[i];
        line += "]";
    }
    line += " in " + std::filesystem::current_path().string();
    if (const char* engine = std::getenv("KAVRO_ENGINE"); engine != nullptr && *engine != '\0') {
        line += std::string(" with KAVRO_ENGINE=") + engine;
    }
    line += "\n";
    std::ofstream(log, std::ios::binary | std::ios::app) << line;

    // "py -3 --version" asks for the version too.
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        version = version || std::string_view(argv[i]) == "--version";
    }
    if (version) {
        std::printf("Python 3.99.0 (fake %s)\n", name.c_str());
    }
    return version ? versionStatus : status;
}
