// The `kavro` program (the target is named apart from the engine library, the file it builds is
// "kavro"): starts the graphical front end; `kavro --version` prints the version.
#include "core/error.h"
#include "core/platform/console.h"
#include "core/version.h"
#include "launcher/frontend.h"
#include "launcher/host.h"

#include <cstdio>
#include <exception>
#include <string_view>

int main(int argc, char** argv) {
    platform::passConsoleBytesUnchanged();
    if (argc > 1 && std::string_view(argv[1]) == "--version") {
        std::printf("kavro %.*s\n", static_cast<int>(projectVersion.size()), projectVersion.data());
        return std::fflush(stdout) == 0 ? exitOk : exitData;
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
