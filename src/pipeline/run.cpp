#include "pipeline/run.h"

#include "core/error.h"
#include "pipeline/singleMap.h"
#include "pipeline/timeSeries.h"
#include "settings/commandLine.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

void refuse(const std::string& message) {
    throw RunError(message, exitUsage);
}

// Values without which a pipeline would divide by zero, fold forever or read nothing.
void checkOptions(const Options& o, bool timeSeries) {
    if (o.pointCount < 1) {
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

// Every result goes into ROOT/output/: without that folder the run would lose them all.
void checkOutputFolder(const RunContext& run) {
    const std::string folder = run.outputPath("");
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error) ||
        ::access(folder.c_str(), W_OK | X_OK) != 0) {
        throw RunError("Output folder is missing or not writable: " + folder, exitData);
    }
}

} // namespace

void runAnalysis(const Options& o, const RunContext& run, StageObserver* observer) {
    const auto started = std::chrono::system_clock::now();
    const bool timeSeries = o.period == -1;
    checkOptions(o, timeSeries);
    checkOutputFolder(run);
    if (timeSeries) {
        runTimeSeries(o, run, observer);
    } else {
        runSingleMap(o, run, observer);
    }
    const auto finished = std::chrono::system_clock::now();
    const long long nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(finished - started).count();
    const double elapsed = static_cast<double>(nanoseconds / 1000) / 1000000.0;
    run.log.info("*** Calculation done in (s): %%f ***", elapsed);
}

int engineMain(int argc, const char* const* argv, LogSink& sink) {
    Options o;
    switch (parseCommandLine(argc, argv, o, std::cout, std::cerr)) {
    case ParseOutcome::Help:
        return exitOk;
    case ParseOutcome::Error:
        return exitUsage;
    case ParseOutcome::Run:
        break;
    }
    const Log log(sink);
    WriteReport writes(log);
    log.info("Running KAVRO");
    int status = exitOk;
    try {
        runAnalysis(o, RunContext{o.root, log, writes});
        status = writes.failures() > 0 ? exitData : exitOk;
    } catch (const RunError& e) {
        log.error("%%s", e.what());
        status = e.status();
    } catch (const std::exception& e) {
        log.error("Run stopped: %%s", e.what());
        status = exitData;
    }
    std::fflush(stdout);
    return status;
}
