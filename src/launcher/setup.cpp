#include "launcher/setup.h"

#include "launcher/interpreter.h"

namespace launcher {

void setup_win(Host& host, const std::string& python, const std::filesystem::path& folder) {
    host.say("Running setup for Windows");
    host.run(interpreterCommand(python, {"-m", "pip", "install", "-r", "requirements.txt"}),
             folder);
}

void setup_mac(Host& host, const std::string& python, const std::filesystem::path& folder) {
    host.say("Running setup for MacOS");
    host.run(interpreterCommand(python, {"-m", "ensurepip", "--upgrade"}), folder);
    host.run(interpreterCommand(python, {"-m", "pip", "install", "-U", "-r", "requirements.txt"}),
             folder);
}

void setup_linux(Host& host, const std::string& python, const std::filesystem::path& folder) {
    host.say("Running setup for Linux");
    host.run("sudo apt update", folder);
    host.run("sudo apt install python3-pip", folder);
    host.run("sudo apt-get install qtcreator", folder);
    host.run(interpreterCommand(python, {"-m", "pip", "install", "-r", "requirements.txt"}),
             folder);
}

int runSetup(Host& host) {
    const auto python = check_python_alias(host);
    if (!python) {
        host.say("No Python installation detected");
        return 0;
    }
    const std::string system = host.systemName();
    const Bundle bundle = host.bundle();
    // Packaged, the bundle's own package list is installed wherever setup was started from.
    const std::filesystem::path folder = bundle.packaged ? bundle.folder : std::filesystem::path();
    if (system == windowsName) {
        setup_win(host, *python, folder);
    } else if (system == macName) {
        setup_mac(host, bundle.packaged ? interpreterFullPath(host, *python) : *python, folder);
    } else if (system == linuxName) {
        setup_linux(host, *python, folder);
    } else {
        host.say("Unknown Operating System");
    }
    return 0;
}

} // namespace launcher
