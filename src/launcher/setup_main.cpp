#include "core/error.h"
#include "launcher/host.h"
#include "launcher/setup.h"

#include <cstdio>

int main(int argc, char** argv) {
    launcher::NativeHost host(argc > 0 ? argv[0] : nullptr);
    try {
        return launcher::runSetup(host);
    } catch (const RunError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
        return e.status();
    }
}
