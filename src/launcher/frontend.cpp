#include "launcher/frontend.h"

#include "launcher/interpreter.h"

namespace launcher {

int launchFrontend(Host& host) {
    const auto python = check_python_alias(host);
    if (!python) {
        host.say("No Python installation detected");
        return noInterpreter;
    }
    const Bundle bundle = host.bundle();
    int status = notStarted;
    if (bundle.packaged) {
        const std::string interpreter =
            host.systemName() == macName ? interpreterFullPath(host, *python) : *python;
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
