#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The little the launcher programs need from the operating system: its name, its command shell,
// and the folder of the running program with the bundle that may surround it.
namespace launcher {

// The names `operatingSystemName` gives for the systems the programs tell apart; any other
// system has a name of its own.
inline constexpr std::string_view windowsName = "Windows";
inline constexpr std::string_view macName = "Darwin";
inline constexpr std::string_view linuxName = "Linux";

// Status of a command that could not be started at all (no shell, no process).
inline constexpr int notStarted = -1;

// The running system's name: "Windows", or the kernel's own name elsewhere ("Linux", "Darwin",
// "FreeBSD", ...).
std::string operatingSystemName();

// Runs `commandLine` through the system's command shell ("/bin/sh -c", or "cmd.exe /c" on
// Windows) and waits for it. The child shares this program's console; pending output of this
// program is flushed first so that the lines keep their order. With a non-empty
// `workingFolder` the command runs in that folder (the caller's folder does not change); a
// folder that cannot be entered gives status 127 without running the command. Returns the exit
// status of the command, 128 + the signal number when a signal ended it, or `notStarted`.
int runShell(const std::string& commandLine, const std::filesystem::path& workingFolder = {});

struct ShellOutput {
    int status = notStarted;
    std::string out;
};

// Runs `commandLine` through the shell like `runShell` in the current folder and collects its
// standard output; its standard error goes to the console.
ShellOutput captureShell(const std::string& commandLine);

// `argument` written so that the shell of this platform passes it on as one argument, exactly
// as given: left as it is when it only holds letters, digits and "@%+=:,./_-", quoted
// otherwise. Blanks, quotes and shell characters ("$", "`", ";", "&", ...) neither split the
// argument nor run anything.
std::string quoteForShell(std::string_view argument);

// The folder that holds the running program's executable file, symbolic links resolved.
// `argv0` (the program's first argument) is the fallback where the system cannot say.
std::filesystem::path executableFolder(const char* argv0);

// Where the engine lies inside a bundle: "core/kavro-engine" (with ".exe" on Windows).
std::filesystem::path engineInBundle();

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
