#pragma once

#include "core/error.h"
#include "core/platform/commandLine.h"
#include "core/platform/console.h"
#include "core/version.h"
#include "log/log.h"

#include <args.hxx>
#include <exception>
#include <iostream>
#include <string>

// The frame of the interop programs. Takes the arguments in UTF-8, whatever code page the system
// gave the program, and stops at once (status 1) on a misquoted one (Utf8Arguments::misquoted).
// Adds --version to the parser and parses the command line: --version prints "<program> <version>"
// on standard output and a help request the help page (both status 0), each as soon as the parser
// meets it; a parser error prints the error and the help page on standard error (status 1). Then
// runs `body(log)`, which prints its lines to standard output and logs there too: a RunError ends
// with its message and status, any other exception with "<what> stopped: ..." and status 2, as does
// a failed write to standard output.
template <typename Body>
int runToolMain(args::ArgumentParser& parser, int argc, char** argv, const std::string& program,
                const std::string& what, Body body) {
    platform::passConsoleBytesUnchanged();
    platform::Utf8Arguments arguments(argc, argv);
    if (const std::string misquoted = arguments.misquoted(); !misquoted.empty()) {
        std::cerr << program << ": " << misquoted << "\n";
        return exitUsage;
    }
    argc = arguments.count();
    argv = arguments.values();
    // Thrown by the flag itself, so that the options the program requires are not asked for.
    struct VersionRequest {};
    args::ActionFlag version(parser, "version", "Print the program's version and exit", {"version"},
                             [] { throw VersionRequest{}; });
    try {
        parser.ParseCLI(argc, argv);
    } catch (const VersionRequest&) {
        std::cout << program << " " << projectVersion << "\n";
        std::cout.flush();
        return std::cout ? exitOk : exitData;
    } catch (const args::Help&) {
        std::cout << parser;
        return exitOk;
    } catch (const args::Error& e) {
        std::cerr << e.what() << "\n" << parser;
        return exitUsage;
    }
    StandardOutputSink console;
    const Log log(console);
    try {
        body(log);
        std::cout.flush();
        return std::cout ? exitOk : exitData;
    } catch (const RunError& e) {
        log.error("%%s", e.what());
        return e.status();
    } catch (const std::exception& e) {
        log.error("%%s stopped: %%s", what, e.what());
        return exitData;
    }
}
