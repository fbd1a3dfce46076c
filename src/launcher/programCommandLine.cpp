#include "launcher/programCommandLine.h"

#include "core/error.h"
#include "core/version.h"

#include <args.hxx>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

namespace launcher {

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

std::optional<int> answerCommandLine(std::string_view name, std::string_view description,
                                     std::string_view details, int argc, const char* const* argv) {
    switch (readProgramCommandLine(name, description, details, argc, argv, std::cout, std::cerr)) {
    case ProgramRequest::run:
        return std::nullopt;
    case ProgramRequest::refused:
        return refusedCommandLine;
    case ProgramRequest::version:
        std::cout << name << ' ' << projectVersion << '\n' << std::flush;
        break;
    case ProgramRequest::help:
        break;
    }
    return std::cout ? exitOk : exitData;
}

} // namespace launcher
