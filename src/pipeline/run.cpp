#include "pipeline/run.h"

#include "core/error.h"
#include "core/parallel.h"
#include "core/platform/fileLock.h"
#include "core/platform/systemPath.h"
#include "core/systemError.h"
#include "core/version.h"
#include "detect/sourceDetector.h"
#include "input/pointFiles.h"
#include "output/folderLock.h"
#include "output/importedOffset.h"
#include "output/outputFile.h"
#include "output/runRecord.h"
#include "output/runSummary.h"
#include "pipeline/singleMap.h"
#include "pipeline/timeSeries.h"
#include "settings/commandLine.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <nlohmann/json.hpp>

namespace {

void refuse(const std::string& message) {
    throw RunError(message, exitUsage);
}

// Values without which a pipeline would divide by zero, fold forever or read nothing.
void checkOptions(const Options& o, bool timeSeries) {
    if (o.pointCount < 1) {
        refuse("Option --aop is missing or below 1: give the amount of points of the map");
    }
    if (o.latFile.empty()) {
        refuse("Option --latfile is missing: give the name of the map or series file in the "
               "input folder of the case");
    }
    if (timeSeries) {
        if (!o.wasGiven("step") && !o.wasGiven("period")) {
            refuse("No cycle length (--period) was given, so the run analyses a time series: give "
                   "its time step with --step (at least 1), or --period for a single map");
        }
        if (o.step < 1) {
            refuse("Option --step is missing or below 1: a time series needs a time step of at "
                   "least 1");
        }
    } else if (o.period < 1) {
        refuse("Option --period is below 1: a single map needs a cycle length of at least 1 "
               "(or -1 for a time series)");
    }
    // The comparisons are written so that not-a-number is refused as well.
    if (!(o.distance > 0.0f)) {
        refuse("Option --distance is 0 or below: the neighbour distance must be above 0 mm");
    }
    if (!(o.coreSep >= 0.0f)) {
        refuse("Option --coresep is below 0: the squared distance that joins loops into one "
               "cluster must be 0 or more");
    }
    if (!(o.cvmin <= o.cvmax)) {
        refuse("Options --cvmin and --cvmax: the lower conduction velocity lies above the upper "
               "one, so no activation could pass between them");
    }
    if (o.minArrows < 1 || o.minArrows > maxLoopNodes) {
        refuse("Option --minarrows is below 1 or above " + std::to_string(maxLoopNodes) +
               ": a loop has at least one edge and at most " + std::to_string(maxLoopNodes) +
               " nodes");
    }
    const FieldSettings& f = o.fieldSettings;
    if (!(f.smoothness > 0.0) || !(f.cutMs > 0.0) || !(f.fitRadius > 0.0) || !(f.maxSpeed > 0.0)) {
        refuse("Options --fields-smooth, --fields-cut, --cv-radius and --cv-max-speed must be "
               "above 0");
    }
    if (!(f.triangleMinAngleDeg >= 0.0 && f.triangleMinAngleDeg < 180.0) ||
        !(f.triangleMinEdge >= 0.0) || !(f.triangleMaxEdge > f.triangleMinEdge) ||
        !(f.triangleMinDt >= 0.0)) {
        refuse("Options --cv-angle, --cv-edge-min, --cv-edge-max and --cv-dt: the angle must lie "
               "in [0, 180) degrees, the edges and the time difference at 0 or more, and the "
               "longest edge above the shortest");
    }
    if (o.threads < 0 || o.threads > maxThreads) {
        refuse("Option --threads is below 0 or above " + std::to_string(maxThreads) +
               ": give the number of threads the run may use, or leave it out (or give 0) for "
               "as many as the machine has cores");
    }
    if (o.maxMemoryMB < 0) {
        refuse("Option --max-memory is below 0: give the memory the run may use in MB, or leave it "
               "out for what the machine has available");
    }
    const std::filesystem::path latFile(o.latFile);
    bool climbs = false;
    for (const auto& part : latFile) {
        climbs = climbs || part == "..";
    }
    if (latFile.has_root_name() || latFile.has_root_directory() || climbs) {
        refuse("Option --latfile: '" + printableToken(o.latFile) +
               "' is not a file of the input folder of the case: give its name inside "
               "ROOT/input/ (such as map.txt), without a drive, a leading separator or '..'");
    }
    if (o.root.empty()) {
        refuse("Option --root is missing: give the case folder, whose input/ holds the map and "
               "mesh files and whose output/ receives the results (for example --root "
               "cases/patient1)");
    }
}

// Every result goes into ROOT/output/: without that folder the run would lose them all. The
// folder is writable for the run when the run's first step in it can be taken: opening (and
// creating) its lock file, which the system decides with all its rules (the same on every
// system, unlike access(), whose X_OK Windows refuses).
void checkOutputFolder(const RunContext& run) {
    const std::string folder = run.outputPath("");
    const std::string refusal = "Output folder is missing or not writable: " + folder;
    const std::string lockFile = (std::filesystem::path(folder) / FolderLock::fileName).string();
    // A path that the system takes for no file at all, whatever the disk holds, said as such.
    if (const std::string reason = platform::systemRefusal(lockFile); !reason.empty()) {
        throw RunError(refusal + " (" + reason + ")", exitData);
    }
    const std::filesystem::path output = platform::systemPath(folder);
    std::error_code error;
    if (!std::filesystem::is_directory(platform::systemPath(run.root), error)) {
        throw RunError("Case folder not found: " + run.root +
                           " (--root names a folder that holds input/ with the map and mesh files)",
                       exitData);
    }
    // A case folder laid out by hand may lack output/; the run makes it.
    if (!std::filesystem::exists(output, error)) {
        std::filesystem::create_directory(output, error);
    }
    if (!std::filesystem::is_directory(output, error)) {
        throw RunError(refusal, exitData);
    }
    const int refused = platform::lockFileOpenable(lockFile);
    // The system's reason where it says more than that the folder is not writable (a link in the
    // lock file's place, a name the file system refuses).
    const bool notWritable = refused == EACCES || refused == EPERM || refused == EROFS;
    if (refused != 0) {
        throw RunError(notWritable ? refusal : refusal + " (" + systemReason(refused) + ")",
                       exitData);
    }
}

// A float as a JSON number of the shortest digits that read back as the same float (0.3 rather
// than the 0.30000001192092896 of its double).
nlohmann::ordered_json number(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return nlohmann::ordered_json::parse(std::string(text, end));
}

template <std::size_t n>
nlohmann::ordered_json numbers(const float (&values)[n]) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const float value : values) {
        list.push_back(number(value));
    }
    return list;
}

// The settings of a run as its record keeps them: the options under their command-line names,
// then the parameters as the run finally chose them.
std::string settingsOf(const Options& o, const Parameters& p) {
    nlohmann::ordered_json settings = {
        {"aop", o.pointCount},
        {"latfile", o.latFile},
        {"root", o.root},
        {"mode", o.mappingSystem},
        {"front", o.front ? 1 : 0},
        {"period", o.period},
        {"silenttime", number(o.silentTime)},
        {"shift", number(o.shift)},
        {"start", o.start},
        {"end", o.end},
        {"step", o.step},
        {"minarrows", o.minArrows},
        {"variance", number(o.variance)},
        {"intervar", number(o.intervar)},
        {"distance", number(o.distance)},
        {"focalth", o.focalThreshold},
        {"cvmin", number(o.cvmin)},
        {"cvmax", number(o.cvmax)},
        {"jump", o.jump},
        {"coresep", number(o.coreSep)},
        {"graph", o.graph ? 1 : 0},
        {"quick", o.quick ? 1 : 0},
        {"focal", o.focal ? 1 : 0},
        {"fields", o.fields ? 1 : 0},
        {"fields-smooth", o.fieldSettings.smoothness},
        {"fields-cut", o.fieldSettings.cutMs},
        {"fields-cv", std::string(meshVelocityName(o.fieldSettings.meshVelocity))},
        {"cv-radius", o.fieldSettings.fitRadius},
        {"cv-max-speed", o.fieldSettings.maxSpeed},
        {"cv-angle", o.fieldSettings.triangleMinAngleDeg},
        {"cv-edge-min", o.fieldSettings.triangleMinEdge},
        {"cv-edge-max", o.fieldSettings.triangleMaxEdge},
        {"cv-dt", o.fieldSettings.triangleMinDt},
    };
    settings["parameters"] = {
        {"maxDistance", number(p.maxDistance)},
        {"minDistance", number(p.minDistance)},
        {"deltaDistance", number(p.deltaDistance)},
        {"frontDistance", number(p.frontDistance)},
        {"frontPadDistance", number(p.frontPadDistance)},
        {"maxFocalDistance", number(p.maxFocalDistance)},
        {"minFocalDistance", number(p.minFocalDistance)},
        {"sphericalTime", number(p.sphericalTime)},
        {"sphericalDistance", number(p.sphericalDistance)},
        {"scarSphere", number(p.scarSphere)},
        {"minJump", number(p.minJump)},
        {"maxJump", number(p.maxJump)},
        {"deltaJump", number(p.deltaJump)},
        {"cvminIterations", p.cvminIterations},
        {"cvmaxIterations", p.cvmaxIterations},
        {"cvmins", numbers(p.cvmins)},
        {"cvmaxs", numbers(p.cvmaxs)},
        {"cvminIterationsWave", p.cvminIterationsWave},
        {"cvmaxIterationsWave", p.cvmaxIterationsWave},
        {"cvminsWave", numbers(p.cvminsWave)},
        {"cvmaxsWave", numbers(p.cvmaxsWave)},
        {"mergeWeight", p.mergeWeight},
        {"minFocalThreshold", p.minFocalThreshold},
        {"maxFocalThreshold", p.maxFocalThreshold},
        {"deltaFocalThreshold", p.deltaFocalThreshold},
        {"focalcvmin", number(p.focalcvmin)},
        {"focalcvmax", number(p.focalcvmax)},
        {"focalJump", number(p.focalJump)},
        {"maxDeltaT", number(p.maxDeltaT)},
    };
    return settings.dump();
}

} // namespace

int runAnalysis(const Options& o, const RunContext& run,
                const std::vector<std::string>& commandLine, StageObserver* observer) {
    const auto started = std::chrono::system_clock::now();
    const bool timeSeries = o.period == -1;
    checkOptions(o, timeSeries);
    useThreads(o.threads);
    checkOutputFolder(run);
    const std::string outputFolder = run.outputPath("");
    const FolderLock lock(outputFolder);
    removeLeftoverTemporaries(outputFolder);

    RunRecord record;
    record.program = "kavro-engine";
    record.version = std::string(projectVersion);
    record.commandLine = commandLine;
    record.started = utcNow();
    record.threads = omp_get_max_threads();
    record.settings = settingsOf(o, Parameters{});
    writeRunRecord(outputFolder, record, run.log);

    const auto finish = [&](int exitStatus, const std::string& error) {
        record.finished = utcNow();
        record.exitStatus = exitStatus;
        record.status = exitStatus == exitOk ? "complete" : "failed";
        record.error = error;
        record.files = filesOf(run.writes, outputFolder);
        return writeRunRecord(outputFolder, record, run.log);
    };
    RunSummary summary;
    RunContext gathering = run;
    gathering.summary = &summary;
    summary.setLatOffset(importedLatOffset(gathering));
    try {
        const Parameters used = timeSeries ? runTimeSeries(o, gathering, observer)
                                           : runSingleMap(o, gathering, observer);
        record.settings = settingsOf(o, used);
        writeWholeFile(run.outputPath(case_files::summaryFile),
                       summary.text(record.program, record.version, commandLine, record.settings),
                       run.writes);
    } catch (const RunError& e) {
        finish(e.status(), e.what());
        throw;
    } catch (const std::exception& e) {
        finish(exitData, e.what());
        throw;
    }
    const int failures = run.writes.failures();
    const int status = failures > 0 ? exitData : exitOk;
    const bool recorded = finish(status, failures > 0 ? std::to_string(failures) +
                                                            " output files could not be written"
                                                      : std::string());
    const auto finished = std::chrono::system_clock::now();
    const long long nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(finished - started).count();
    const double elapsed = static_cast<double>(nanoseconds / 1000) / 1000000.0;
    run.log.info("*** Calculation done in (s): %%f ***", elapsed);
    return recorded ? status : exitData;
}

std::optional<int> parseEngineCommandLine(int argc, const char* const* argv, Options& o) {
    switch (parseCommandLine(argc, argv, o, std::cout, std::cerr)) {
    case ParseOutcome::Help:
    case ParseOutcome::Version:
        return exitOk;
    case ParseOutcome::Error:
        return exitUsage;
    case ParseOutcome::Run:
        break;
    }
    return std::nullopt;
}

int engineMain(int argc, const char* const* argv, LogSink& sink) {
    Options o;
    if (const std::optional<int> ended = parseEngineCommandLine(argc, argv, o)) {
        return *ended;
    }
    const Log log(sink);
    WriteReport writes(log);
    log.info("Running KAVRO");
    const std::vector<std::string> commandLine(argv, argv + argc);
    int status = exitOk;
    try {
        status = runAnalysis(o, RunContext{o.root, log, writes}, commandLine);
    } catch (const RunError& e) {
        log.error("%%s", e.what());
        status = e.status();
    } catch (const std::bad_alloc&) {
        log.error("Run stopped: out of memory");
        status = exitData;
    } catch (const std::exception& e) {
        log.error("Run stopped: %%s", e.what());
        status = exitData;
    }
    std::fflush(stdout);
    return status;
}
