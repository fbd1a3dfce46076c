#include "launcher/frontend.h"

#include "launcher/interpreter.h"

namespace launcher {

const LauncherProgram kavroProgram = {
    "kavro",
    "Starts the KAVRO window (main.py) with the first Python interpreter that answers to "
    "--version: python3, else python, else the py launcher (py -3) that python.org's installer "
    "puts on Windows. It ends with the window's exit status.",
    "From an installed bundle it runs the bundle's main.py in the bundle's folder, and the window "
    "runs the bundle's engine, core/kavro-engine (core\\kavro-engine.exe on Windows); on macOS "
    "the interpreter is started by the full path that command -v gives. Started outside a "
    "bundle it runs main.py of the current folder and names the kavro-engine beside it to the "
    "window in KAVRO_ENGINE (unless that is set), so that `cd frontend && ../build/kavro` opens "
    "the source tree's window with the engine just built. Without an interpreter it says \"No "
    "Python installation detected\" and exits with status 1. On Windows kavro.exe opens no "
    "console: started from a command prompt it writes its messages there, started from "
    "Explorer it shows them in a message box. The window's Python packages are installed by "
    "setup.",
    launchFrontend,
};

int launchFrontend(Host& host) {
    const auto python = check_python_alias(host);
    if (!python) {
        host.say("No Python installation detected");
        return noInterpreter;
    }
    const Bundle bundle = host.bundle();
    int status = notStarted;
    if (bundle.packaged) {
        Interpreter interpreter = *python;
        if (host.systemName() == macName) {
            interpreter.program = interpreterFullPath(host, python->program);
        }
        status = host.run(interpreterCommand(interpreter, {"main.py"}), bundle.folder);
    } else {
        if (!host.frontEndHere()) {
            host.say(noFrontEndHere);
            return noFrontEnd;
        }
        // Started from a build folder, the front end of the source tree runs the engine built
        // beside this program.
        if (const auto engine = host.engineBesideProgram(); !engine.empty()) {
            host.offerVariable(engineVariable, engine.string());
        }
        status = host.run(interpreterCommand(*python, {"main.py"}), {});
    }
    // A front end that could not be started at all still ends the launcher with a failure.
    return status == notStarted ? 1 : status;
}

} // namespace launcher
