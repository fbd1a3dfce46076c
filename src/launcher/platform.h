#pragma once

#include "core/platform/executablePath.h"
#include "core/platform/shell.h"
#include "core/platform/systemName.h"

#include <filesystem>

// The little the launcher programs need from the operating system: its name, its command shell
// (core/platform), and the bundle that may surround the running program.
namespace launcher {

using platform::captureShell;
using platform::executableFolder;
using platform::linuxName;
using platform::macName;
using platform::notStarted;
using platform::operatingSystemName;
using platform::quoteForShell;
using platform::runShell;
using platform::ShellOutput;
using platform::windowsName;

// Where the engine lies inside a bundle: "core/kavro-engine" (with ".exe" on Windows).
std::filesystem::path engineInBundle();

// The engine in `programFolder` itself, as in a build folder where the launcher and the engine
// lie side by side: "kavro-engine" there when it is a file, else empty.
std::filesystem::path engineBeside(const std::filesystem::path& programFolder);

// The environment variable in which the launcher names that engine to the front end.
inline constexpr const char* engineVariable = "KAVRO_ENGINE";

struct Bundle {
    // The program runs from its installed bundle.
    bool packaged = false;
    // The bundle's folder, where "main.py" and "requirements.txt" are; empty when not packaged.
    std::filesystem::path folder;

    bool operator==(const Bundle&) const = default;
};

// The bundle around a program in `programFolder`: packaged when that folder holds "main.py"
// and the engine "core/kavro-engine" as files.
Bundle locateBundle(const std::filesystem::path& programFolder);

} // namespace launcher
