// The `setup` program: installs the Python packages of the front end; `setup --version` prints
// the version and `setup --help` says what it does.
#include "core/platform/console.h"
#include "launcher/host.h"
#include "launcher/programCommandLine.h"
#include "launcher/setup.h"

int main(int argc, char** argv) {
    platform::passConsoleBytesUnchanged();
    launcher::NativeHost host(argc > 0 ? argv[0] : nullptr, "KAVRO setup");
    return launcher::runLauncherProgram(host, launcher::setupProgram, argc, argv);
}
