// The `kavro` program (the target is named apart from the engine library, the file it builds is
// "kavro"): starts the graphical front end; `kavro --version` prints the version and
// `kavro --help` says what it does.
#include "core/platform/console.h"
#include "launcher/frontend.h"
#include "launcher/host.h"
#include "launcher/programCommandLine.h"

int main(int argc, char** argv) {
    platform::passConsoleBytesUnchanged();
    launcher::NativeHost host(argc > 0 ? argv[0] : nullptr, "KAVRO");
    return launcher::runLauncherProgram(host, launcher::kavroProgram, argc, argv);
}
