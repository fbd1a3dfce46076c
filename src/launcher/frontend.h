#pragma once

#include "launcher/host.h"
#include "launcher/programCommandLine.h"

namespace launcher {

// Status of `kavro` when no interpreter answers: the front end cannot start.
inline constexpr int noInterpreter = 1;
// Status of `kavro` started outside a bundle in a folder without the front end, and what it says.
inline constexpr int noFrontEnd = 1;
inline constexpr const char* noFrontEndHere =
    "No front end (main.py) in the current folder: outside an installed bundle kavro runs the "
    "front end of the folder it is started in; start it in the source tree's frontend/ folder, "
    "for example: cd frontend && ../build/kavro";

// The `kavro` program: finds the interpreter and runs "main.py" with it through the shell,
// waiting until the front end ends. Packaged, it runs in the bundle's folder (on macOS through
// the interpreter's full path); unpackaged, in the current folder with the plain name, and an
// engine beside the program is named to the front end in KAVRO_ENGINE (unless set). Returns
// the front end's exit status, or `noInterpreter` after saying "No Python installation
// detected", or `noFrontEnd` after `noFrontEndHere` when unpackaged in a folder without main.py. A
// failed macOS interpreter lookup throws RunError.
int launchFrontend(Host& host);

// The `kavro` program: its help page and `launchFrontend`.
extern const LauncherProgram kavroProgram;

} // namespace launcher
