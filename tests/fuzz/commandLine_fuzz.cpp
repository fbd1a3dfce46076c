// The engine's command line: the fuzzed bytes split at NUL bytes into arguments. Checks that
// each outcome writes where it should: the help page to `out`, an error to `err`, a run nothing.
#include "fuzz/fuzzSupport.h"
#include "settings/commandLine.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"kavro-engine"};
    std::string current;
    for (std::size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty()) {
        args.push_back(current);
    }
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    Options o;
    std::ostringstream out;
    std::ostringstream err;
    switch (parseCommandLine(static_cast<int>(argv.size()), argv.data(), o, out, err)) {
    case ParseOutcome::Run:
        check(out.str().empty() && err.str().empty());
        break;
    case ParseOutcome::Help:
    case ParseOutcome::Version:
        check(!out.str().empty() && err.str().empty());
        break;
    case ParseOutcome::Error:
        check(out.str().empty() && !err.str().empty());
        break;
    }
    return 0;
}
