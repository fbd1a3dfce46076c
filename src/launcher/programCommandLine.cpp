#include "launcher/programCommandLine.h"

#include "core/error.h"
#include "core/version.h"

#include <args.hxx>
#include <exception>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace launcher {

namespace {

// `text` without the one line end that closes it: the host adds its own.
std::string_view withoutLastLineEnd(std::string_view text) {
    return text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
}

} // namespace

ProgramRequest readProgramCommandLine(std::string_view name, std::string_view description,
                                      std::string_view details, int argc, const char* const* argv,
                                      std::ostream& out, std::ostream& err) {
    args::ArgumentParser parser{std::string(description), std::string(details)};
    parser.Prog(std::string(name));
    args::HelpFlag help(parser, "help", "Display this help menu", {'h', "help"});
    args::Flag version(parser, "version", "Print the version and exit", {"version"});

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (!argument.starts_with("-psn_")) {
            arguments.emplace_back(argument);
        }
    }
    try {
        parser.ParseArgs(arguments);
    } catch (const args::Help&) {
        out << parser;
        out.flush();
        return ProgramRequest::help;
    } catch (const args::Error& e) {
        err << name << ": " << e.what() << "\n" << parser;
        err.flush();
        return ProgramRequest::refused;
    }
    return version ? ProgramRequest::version : ProgramRequest::run;
}

std::optional<int> answerCommandLine(Host& host, const LauncherProgram& program, int argc,
                                     const char* const* argv) {
    std::ostringstream out;
    std::ostringstream err;
    switch (readProgramCommandLine(program.name, program.description, program.details, argc, argv,
                                   out, err)) {
    case ProgramRequest::run:
        return std::nullopt;
    case ProgramRequest::refused:
        host.sayError(withoutLastLineEnd(err.str()));
        return refusedCommandLine;
    case ProgramRequest::version:
        out << program.name << ' ' << projectVersion << '\n';
        break;
    case ProgramRequest::help:
        break;
    }
    return host.say(withoutLastLineEnd(out.str())) ? exitOk : exitData;
}

namespace {

int answerOrWork(Host& host, const LauncherProgram& program, int argc, const char* const* argv) {
    if (const auto answered = answerCommandLine(host, program, argc, argv)) {
        return *answered;
    }
    try {
        return program.work(host);
    } catch (const RunError& e) {
        host.sayError(e.what());
        return e.status();
    } catch (const std::exception& e) {
        host.sayError(std::string(program.name) + " stopped: " + e.what());
        return exitData;
    }
}

} // namespace

int runLauncherProgram(Host& host, const LauncherProgram& program, int argc,
                       const char* const* argv) {
    const int status = answerOrWork(host, program, argc, argv);
    if (program.holdsWindow) {
        host.holdWindow();
    }
    return status;
}

} // namespace launcher
