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

std::vector<FailedStep> setup_win(Host& host, const std::string& python,
                                  const std::filesystem::path& folder) {
    host.say("Running setup for Windows");
    return runSteps(
        host, {interpreterCommand(python, {"-m", "pip", "install", "-r", "requirements.txt"})},
        folder);
}

std::vector<FailedStep> setup_mac(Host& host, const std::string& python,
                                  const std::filesystem::path& folder) {
    host.say("Running setup for MacOS");
    return runSteps(
        host,
        {interpreterCommand(python, {"-m", "ensurepip", "--upgrade"}),
         interpreterCommand(python, {"-m", "pip", "install", "-U", "-r", "requirements.txt"})},
        folder);
}

std::vector<FailedStep> setup_linux(Host& host, const std::string& python,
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
        failed =
            setup_mac(host, bundle.packaged ? interpreterFullPath(host, *python) : *python, folder);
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

} // namespace launcher
