// The `kavro` program (the target is named apart from the engine library, the file it builds is
// "kavro"): starts the graphical front end.
#include "core/error.h"
#include "launcher/frontend.h"
#include "launcher/host.h"

#include <cstdio>

int main(int argc, char** argv) {
    launcher::NativeHost host(argc > 0 ? argv[0] : nullptr);
    try {
        return launcher::launchFrontend(host);
    } catch (const RunError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
        return e.status();
    }
}
