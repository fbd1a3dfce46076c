#pragma once

#include "launcher/host.h"

namespace launcher {

// Status of `kavro` when no interpreter answers: the front end cannot start.
inline constexpr int noInterpreter = 1;

// The `kavro` program: finds the interpreter and runs "main.py" with it through the shell,
// waiting until the front end ends. Packaged, it runs in the bundle's folder (on macOS through
// the interpreter's full path); unpackaged, in the current folder with the plain name, and an
// engine beside the program is named to the front end in KAVRO_ENGINE (unless set). Returns
// the front end's exit status, or `noInterpreter` after printing "No Python installation
// detected". A failed macOS interpreter lookup throws RunError.
int launchFrontend(Host& host);

} // namespace launcher
