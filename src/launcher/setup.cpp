#include "launcher/setup.h"

#include "launcher/interpreter.h"

#include <string>
#include <vector>

namespace launcher {

namespace {

// Runs the steps in order, each after the one before whatever it ended with, and returns the
// ones that failed with their statuses.
std::vector<FailedStep> runSteps(Host& host, const std::vector<std::string>& steps,
                                 const std::filesystem::path& folder) {
    std::vector<FailedStep> failed;
    for (const std::string& step : steps) {
        const int status = host.run(step, folder);
        if (status != 0) {
            failed.push_back({step, status});
        }
    }
    return failed;
}

} // namespace

std::vector<FailedStep> setup_win(Host& host, const Interpreter& python,
                                  const std::filesystem::path& folder) {
    host.say("Running setup for Windows");
    return runSteps(
        host, {interpreterCommand(python, {"-m", "pip", "install", "-r", "requirements.txt"})},
        folder);
}

std::vector<FailedStep> setup_mac(Host& host, const Interpreter& python,
                                  const std::filesystem::path& folder) {
    host.say("Running setup for MacOS");
    return runSteps(
        host,
        {interpreterCommand(python, {"-m", "ensurepip", "--upgrade"}),
         interpreterCommand(python, {"-m", "pip", "install", "-U", "-r", "requirements.txt"})},
        folder);
}

std::vector<FailedStep> setup_linux(Host& host, const Interpreter& python,
                                    const std::filesystem::path& folder) {
    host.say("Running setup for Linux");
    return runSteps(
        host,
        {"sudo apt update", "sudo apt install python3-pip", "sudo apt-get install qtcreator",
         interpreterCommand(python, {"-m", "pip", "install", "-r", "requirements.txt"})},
        folder);
}

int runSetup(Host& host) {
    const auto python = check_python_alias(host);
    if (!python) {
        host.say("No Python installation detected");
        return setupFailed;
    }
    const std::string system = host.systemName();
    const Bundle bundle = host.bundle();
    // Packaged, the bundle's own package list is installed wherever setup was started from.
    const std::filesystem::path folder = bundle.packaged ? bundle.folder : std::filesystem::path();
    std::vector<FailedStep> failed;
    if (system == windowsName) {
        failed = setup_win(host, *python, folder);
    } else if (system == macName) {
        Interpreter interpreter = *python;
        if (bundle.packaged) {
            interpreter.program = interpreterFullPath(host, python->program);
        }
        failed = setup_mac(host, interpreter, folder);
    } else if (system == linuxName) {
        failed = setup_linux(host, *python, folder);
    } else {
        host.say("Unknown Operating System");
        return setupFailed;
    }
    for (const FailedStep& step : failed) {
        host.say("Setup step failed (status " + std::to_string(step.status) + "): " + step.command);
    }
    return failed.empty() ? 0 : setupFailed;
}

const LauncherProgram setupProgram = {
    "setup",
    "Installs the Python packages of the KAVRO window with the first interpreter that answers "
    "to --version: python3, else python, else the py launcher (py -3) that python.org's "
    "installer puts on Windows.",
    "On Windows it runs PYTHON -m pip install -r requirements.txt. On macOS it runs PYTHON -m "
    "ensurepip --upgrade, then PYTHON -m pip install -U -r requirements.txt, from a bundle with "
    "the interpreter's full path (command -v). On Linux it runs sudo apt update, sudo apt "
    "install python3-pip and sudo apt-get install qtcreator, then PYTHON -m pip install -r "
    "requirements.txt. The package list requirements.txt is the bundle's when setup runs from "
    "an installed bundle, else the current folder's. Every step runs even when one before it "
    "failed; the failed ones are named at the end and the status is 1. Without an interpreter "
    "it says \"No Python installation detected\". On Windows, started by a double click, its "
    "window stays open until a key is pressed. On Debian the packages python3-numpy, "
    "python3-matplotlib and python3-tk give the same without pip.",
    runSetup,
    true,
};

} // namespace launcher
