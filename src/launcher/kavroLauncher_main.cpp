// The `kavro` program (the target is named apart from the engine library, the file it builds is
// "kavro"): starts the graphical front end; `kavro --version` prints the version and
// `kavro --help` says what it does.
#include "core/error.h"
#include "core/platform/console.h"
#include "launcher/frontend.h"
#include "launcher/host.h"
#include "launcher/programCommandLine.h"

#include <cstdio>
#include <exception>

namespace {

constexpr const char* description =
    "Starts the KAVRO window (main.py) with the first Python interpreter that answers to "
    "--version: python3, else python. It ends with the window's exit status.";
constexpr const char* details =
    "From an installed bundle it runs the bundle's main.py, and the window runs the bundle's "
    "engine core/kavro-engine. Started outside a bundle it runs main.py of the current folder "
    "and names the kavro-engine beside it to the window in KAVRO_ENGINE (unless that is set), "
    "so that `cd frontend && ../build/kavro` opens the source tree's window with the engine "
    "just built. Without an interpreter it prints \"No Python installation detected\" and exits "
    "with status 1. The window's Python packages are installed by setup.";

} // namespace

int main(int argc, char** argv) {
    platform::passConsoleBytesUnchanged();
    if (const auto answered =
            launcher::answerCommandLine("kavro", description, details, argc, argv)) {
        return *answered;
    }
    try {
        launcher::NativeHost host(argc > 0 ? argv[0] : nullptr);
        return launcher::launchFrontend(host);
    } catch (const RunError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
        return e.status();
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "kavro stopped: %s\n", e.what());
        return exitData;
    }
}
