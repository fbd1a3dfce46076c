#pragma once

#include "core/platform/executablePath.h"
#include "core/platform/shell.h"
#include "core/platform/systemName.h"

#include <filesystem>
#include <functional>
#include <string_view>

// The little the launcher programs need from the operating system: its name, its command shell
// (core/platform), the bundle that may surround the running program, and the places where a
// program's messages can be shown.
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

// What a shell command line ends with to discard the command's standard output and error, and
// the complaint of the shell when it cannot find the program: " >/dev/null 2>&1" (POSIX),
// " >NUL 2>&1" (cmd.exe).
#ifdef _WIN32
inline constexpr std::string_view discardOutput = " >NUL 2>&1";
#else
inline constexpr std::string_view discardOutput = " >/dev/null 2>&1";
#endif

enum class StandardStream { output, error };

// Where a message of a launcher program goes.
enum class MessageRoute {
    stream,     // its own standard output or error: a console, a file or a pipe
    console,    // the console of the program that started it, reached after attaching to it
    messageBox, // a message box: there is no console to write to, as for kavro.exe (a windowed
                // program) started from Explorer
};

// The route of a message whose stream is open (`streamOpen`) or not: the stream when it is;
// else the console, when `reachConsole` reaches one; else a message box. `reachConsole` is only
// asked when the stream is closed: a stream that leads somewhere, a file or a pipe given by the
// caller, is never replaced by a console.
MessageRoute chooseMessageRoute(bool streamOpen, const std::function<bool()>& reachConsole);

// Whether `stream` leads somewhere. Windows: its handle is a console, a file or a pipe
// (GetFileType); a windowed program started from Explorer, or from a command prompt without
// redirection, has none. POSIX: its descriptor is open.
bool streamOpen(StandardStream stream);

// Windows: attaches this program to the console of the program that started it, unless it has
// a console already, and reopens `stream` on that console; true when the stream now writes to a
// console window. False elsewhere.
bool reachParentConsole(StandardStream stream);

// Windows: shows `text` (UTF-8) in a message box titled `title`, with the error icon when
// `error`, and waits until it is closed; true when it was shown. False elsewhere.
bool showMessageBox(std::string_view title, std::string_view text, bool error);

// Windows: whether this program's console window closes when the program ends: a console window
// that no other program shares, whose keyboard is standard input, as when setup.exe is started
// by a double click (started from a command prompt, the prompt shares it). False elsewhere.
bool consoleClosesWithProgram();

// Windows: discards the keys pressed so far on the console and waits for the next one. Nothing
// elsewhere.
void waitForKey();

} // namespace launcher
