#include "core/error.h"
#include "core/platform/commandLine.h"
#include "core/platform/console.h"
#include "log/log.h"
#include "pipeline/run.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    platform::passConsoleBytesUnchanged();
    StandardOutputSink console;
    // The arguments in UTF-8, whatever code page the system gave the program.
    platform::Utf8Arguments arguments(argc, argv);
    if (const std::string misquoted = arguments.misquoted(); !misquoted.empty()) {
        std::fputs(("kavro-engine: " + misquoted + "\n").c_str(), stderr);
        return exitUsage;
    }
    int status = engineMain(arguments.count(), arguments.values(), console);
    // A console that cannot be written (a full disk behind a redirection) loses the run's
    // account of itself: the run does not count as done.
    if (console.failed() || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("kavro-engine: standard output could not be written\n", stderr);
        if (status == exitOk) {
            status = exitData;
        }
    }
    return status;
}
