#include "core/error.h"
#include "core/platform/console.h"
#include "launcher/host.h"
#include "launcher/programCommandLine.h"
#include "launcher/setup.h"

#include <cstdio>
#include <exception>

namespace {

constexpr const char* description =
    "Installs the Python packages of the KAVRO window with the first interpreter that answers "
    "to --version: python3, else python.";
constexpr const char* details =
    "On Linux it first runs sudo apt update, sudo apt install python3-pip and sudo apt-get "
    "install qtcreator; then the interpreter's pip installs the package list requirements.txt "
    "(the bundle's when setup runs from an installed bundle, else the current folder's; on "
    "macOS after python3 -m ensurepip). Every step runs even when one before it failed; the "
    "failed ones are named at the end and the status is 1. Without an interpreter it prints "
    "\"No Python installation detected\". On Debian the packages python3-numpy, "
    "python3-matplotlib and python3-tk give the same without pip.";

} // namespace

int main(int argc, char** argv) {
    platform::passConsoleBytesUnchanged();
    if (const auto answered =
            launcher::answerCommandLine("setup", description, details, argc, argv)) {
        return *answered;
    }
    try {
        launcher::NativeHost host(argc > 0 ? argv[0] : nullptr);
        return launcher::runSetup(host);
    } catch (const RunError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
        return e.status();
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "setup stopped: %s\n", e.what());
        return exitData;
    }
}
