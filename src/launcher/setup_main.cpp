#include "core/error.h"
#include "core/platform/console.h"
#include "launcher/host.h"
#include "launcher/setup.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    platform::passConsoleBytesUnchanged();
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
