#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The system's command shell: "/bin/sh -c" on POSIX, "cmd.exe /d /s /c" on Windows.
namespace platform {

// Status of a command that could not be started at all (no shell, no process).
inline constexpr int notStarted = -1;

// Runs `commandLine` through the system's command shell and waits for it. The child shares this
// program's console (a Windows program without a console, such as the windowed launcher, starts
// it without opening one); pending output of this program is flushed first so that the lines
// keep their order. With a non-empty `workingFolder` the command runs in that folder (the
// caller's folder does not change); a folder that cannot be entered gives status 127 without
// running the command. Returns the exit status of the command, 128 + the signal number when a
// signal ended it (POSIX), or `notStarted`.
int runShell(const std::string& commandLine, const std::filesystem::path& workingFolder = {});

struct ShellOutput {
    int status = notStarted;
    std::string out;
};

// Runs `commandLine` through the shell like `runShell` in the current folder and collects its
// standard output; its standard error goes to the console.
ShellOutput captureShell(const std::string& commandLine);

// `argument` written so that the shell of this platform passes it on to a program as one
// argument, exactly as given. Left as it is when it only holds letters, digits and
// "@%+=:,./_-" (POSIX) or "@+:,./_-\" (Windows); quoted otherwise, so that blanks, quotes and
// shell characters neither split the argument nor run anything: POSIX "$", "`", ";", "&", ...;
// Windows "&", "|", "<", ">", "^", "%", "!", "(", ")". On Windows the argument is quoted as the
// C runtime splits a command line and every character cmd.exe treats apart is escaped with "^";
// cmd.exe cannot pass on a line break at all.
std::string quoteForShell(std::string_view argument);

} // namespace platform
