// Per-stage figures of one engine run: runs the engine's own analysis with a stage observer
// that times every stage the pipeline runs, and prints a table of wall time, CPU time and peak
// memory per stage to standard error. The run logs and writes its files exactly as the engine
// does (so the output folder can be compared with the engine's own).
//
//   bench_stages [kavro-engine options]
//
// A stage entered several times adds up. The windows of a time series run in parallel as in the
// engine: their stages (graphs, loop search, focal search, writing, wavefront) are timed on the
// worker threads and summed over them, and the row "windows (parallel)" gives the wall time of
// the whole window loop.
//
// Peak memory is the process's resident high-water mark, reset before each stage where the
// system allows it (Linux /proc/self/clear_refs); elsewhere (Windows) it is the peak of the run
// so far. The window stages report the peak of the whole window loop.

#include "core/error.h"
#include "core/platform/processUsage.h"
#include "log/log.h"
#include "output/runContext.h"
#include "output/writeReport.h"
#include "pipeline/run.h"
#include "pipeline/stageObserver.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <omp.h>
#include <optional>
#include <string>
#include <vector>

namespace {

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The resident high-water mark in MiB.
double peakMiB() {
    return static_cast<double>(platform::peakResidentBytes()) / (1024.0 * 1024.0);
}

struct StageFigures {
    std::string name;
    double wall = 0.0;
    double cpu = 0.0;
    double peak = 0.0;
};

// Times the stages of one run. A stage entered while the window loop runs is timed on its
// worker thread (wall time and the thread's CPU time) and kept per thread until the loop ends.
class StageClock final : public StageObserver {
public:
    void run(std::string_view stage, const std::function<void()>& work) override {
        if (inWindows_.load()) {
            const double wall0 = wallSeconds();
            const double cpu0 = platform::threadCpuSeconds();
            work();
            const std::lock_guard<std::mutex> lock(mutex_);
            WindowFigures& figures = windows_[std::string(stage)];
            figures.wall += wallSeconds() - wall0;
            figures.cpu += platform::threadCpuSeconds() - cpu0;
            return;
        }
        const bool windowLoop = stage == "windows (parallel)";
        platform::resetPeakResident();
        const double wall0 = wallSeconds();
        const double cpu0 = platform::processCpuSeconds();
        inWindows_.store(windowLoop);
        try {
            work();
        } catch (...) {
            inWindows_.store(false);
            throw;
        }
        inWindows_.store(false);
        StageFigures& s = stageNamed(std::string(stage));
        s.wall += wallSeconds() - wall0;
        s.cpu += platform::processCpuSeconds() - cpu0;
        s.peak = std::max(s.peak, peakMiB());
        if (windowLoop) {
            addWindowStages(s.peak);
        }
    }

    void print(double totalWall, double totalCpu) const {
        std::fprintf(stderr, "%-20s %10s %10s %12s\n", "stage", "wall (s)", "CPU (s)",
                     "peak (MiB)");
        for (const StageFigures& s : stages_) {
            std::fprintf(stderr, "%-20s %10.3f %10.3f %12.1f\n", s.name.c_str(), s.wall, s.cpu,
                         s.peak);
        }
        std::fprintf(stderr, "%-20s %10.3f %10.3f %12.1f\n", "total", totalWall, totalCpu,
                     peakMiB());
    }

private:
    struct WindowFigures {
        double wall = 0.0;
        double cpu = 0.0;
    };

    StageFigures& stageNamed(const std::string& name) {
        for (StageFigures& s : stages_) {
            if (s.name == name) {
                return s;
            }
        }
        stages_.push_back(StageFigures{name});
        return stages_.back();
    }

    // The window stages, summed over the worker threads, join the table with the loop's peak.
    void addWindowStages(double loopPeak) {
        for (const auto& [name, figures] : windows_) {
            StageFigures& s = stageNamed(name);
            s.wall += figures.wall;
            s.cpu += figures.cpu;
            s.peak = std::max(s.peak, loopPeak);
        }
        windows_.clear();
    }

    std::vector<StageFigures> stages_;
    std::atomic<bool> inWindows_{false};
    std::mutex mutex_;
    std::map<std::string, WindowFigures> windows_;
};

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (const std::optional<int> ended = parseEngineCommandLine(argc, argv, o)) {
        return *ended;
    }
    StandardOutputSink console;
    const Log log(console);
    WriteReport writes(log);
    StageClock clock;
    const double wall0 = wallSeconds();
    const double cpu0 = platform::processCpuSeconds();
    try {
        const std::vector<std::string> commandLine(argv, argv + argc);
        const int status = runAnalysis(o, RunContext{o.root, log, writes}, commandLine, &clock);
        if (status != exitOk) {
            return status;
        }
    } catch (const RunError& e) {
        std::cout.flush();
        std::cerr << "bench_stages: " << e.what() << "\n";
        return e.status();
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "bench_stages: " << e.what() << "\n";
        return exitData;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "threads %d\n", omp_get_max_threads());
    clock.print(wallSeconds() - wall0, platform::processCpuSeconds() - cpu0);
    return exitOk;
}
