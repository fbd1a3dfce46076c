#include "pipeline/run.h"

#include "core/error.h"
#include "log/log.h"
#include "output/outputFile.h"
#include "pipeline/singleMap.h"
#include "pipeline/timeSeries.h"
#include "settings/commandLine.h"
#include "settings/parameters.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

void refuse(const std::string& message) {
    throw RunError(message, exitUsage);
}

// Values without which a pipeline would divide by zero, fold forever or read nothing.
void checkOptions(const Options& o, bool timeSeries) {
    if (o.aop < 1) {
        refuse("Option --aop is missing or below 1: give the amount of points of the map");
    }
    if (timeSeries) {
        if (o.step < 1) {
            refuse("Option --step is missing or below 1: a time series needs a time step of at "
                   "least 1");
        }
    } else if (o.period < 1) {
        refuse("Option --period is below 1: a single map needs a cycle length of at least 1 "
               "(or -1 for a time series)");
    }
}

// Every result goes into root + "/output/": without that folder the run would lose them all.
void checkOutputFolder(const Options& o) {
    const std::string folder = o.root + "/output/";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error) ||
        ::access(folder.c_str(), W_OK | X_OK) != 0) {
        throw RunError("Output folder is missing or not writable: " + folder, exitData);
    }
}

} // namespace

void runCalculation(Options& o) {
    const auto started = std::chrono::system_clock::now();
    Parameters parameters(o.mode);
    const bool timeSeries = o.period == -1;
    checkOptions(o, timeSeries);
    checkOutputFolder(o);
    if (timeSeries) {
        processIrr(o, parameters);
    } else {
        processReg(o, parameters);
    }
    const auto finished = std::chrono::system_clock::now();
    const long long nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(finished - started).count();
    const double elapsed = static_cast<double>(nanoseconds / 1000) / 1000000.0;
    INFO("*** Calculation done in (s): %%f ***", elapsed);
}

int engineMain(int argc, const char* const* argv) {
    Options o;
    switch (parseCommandLine(argc, argv, o, std::cout, std::cerr)) {
    case ParseOutcome::Help:
        return exitOk;
    case ParseOutcome::Error:
        return exitUsage;
    case ParseOutcome::Run:
        break;
    }
    INFO("Running KAVRO");
    try {
        runCalculation(o);
    } catch (const RunError& e) {
        std::cout.flush();
        ERROR("%%s", e.what());
        std::fflush(stdout);
        return e.status();
    }
    std::fflush(stdout);
    return outputWriteFailures() > 0 ? exitData : exitOk;
}
