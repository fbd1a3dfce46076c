// Per-stage figures of one engine run: runs the stages of the single-map or the time-series
// analysis one by one, in the engine's order and with its arguments, and prints a table of wall
// time, CPU time and peak memory per stage to standard error. The stages log and write their
// files as the engine does (so the output folder can be compared with the engine's own).
//
//   bench_stages [kavro-engine options]
//
// Single map: reading (map and mesh), reduction, graphs (the front graphs of the base front and
// of the wavefront), base front, loop sweep, focal sweep, wavefront (loop band and wavefront),
// writing. Time series: reading, graphs (the neighbour graph and every window's front graph),
// loop search, focal search, wavefront and writing, each summed over the windows; the windows
// run in parallel as in the engine, so their stage times are summed over the worker threads and
// the row "windows (parallel)" gives the wall time of the whole window loop.
//
// Peak memory is the process's resident high-water mark, reset before each stage (Linux
// /proc/self/clear_refs); where the reset is refused it is the peak of the run so far.

#include "core/activationTime.h"
#include "core/error.h"
#include "core/neighbourTable.h"
#include "core/numeric.h"
#include "core/spatialGrid.h"
#include "detect/singleMapDetector.h"
#include "detect/timeSeriesDetector.h"
#include "front/basefront.h"
#include "front/midpointMemo.h"
#include "front/wavefront.h"
#include "graph/graphFactory.h"
#include "input/lineCount.h"
#include "input/pointFiles.h"
#include "log/log.h"
#include "output/writers.h"
#include "pipeline/latestWindowFile.h"
#include "settings/commandLine.h"
#include "settings/parameters.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <omp.h>
#include <span>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The resident high-water mark in MiB (VmHWM), or the process's peak from getrusage.
double peakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Sets the high-water mark back to the current resident size.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

struct StageFigures {
    std::string name;
    double wall = 0.0;
    double cpu = 0.0;
    double peak = 0.0;
};

// Accumulates the figures of named stages; a stage may be entered several times.
class StageTable {
public:
    StageFigures& stage(const std::string& name) {
        for (StageFigures& s : stages_) {
            if (s.name == name) {
                return s;
            }
        }
        stages_.push_back(StageFigures{name});
        return stages_.back();
    }

    // Runs `work` as (part of) stage `name` and returns what it returns.
    template <typename Work>
    auto run(const std::string& name, Work work) {
        resetPeak();
        const double wall0 = wallSeconds();
        const double cpu0 = cpuSeconds();
        struct Record {
            StageTable& table;
            const std::string& name;
            double wall0;
            double cpu0;
            ~Record() {
                StageFigures& s = table.stage(name);
                s.wall += wallSeconds() - wall0;
                s.cpu += cpuSeconds() - cpu0;
                s.peak = std::max(s.peak, peakMiB());
            }
        } record{*this, name, wall0, cpu0};
        return work();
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
    std::vector<StageFigures> stages_;
};

void requirePoints(int parsed, const std::string& path) {
    if (parsed < 1) {
        throw RunError("No point could be read from " + path, exitData);
    }
}

// The single-map analysis, stage by stage.
void singleMap(Options& o, Parameters& p, StageTable& table) {
    INFO("Processing...");
    KAVROLOG("Reading input");
    p.preprocess(o.aop);
    const std::string mapPath = o.root + "/input/" + o.latfile;
    const NodeListReg input = table.run("reading", [&] {
        int parsed = 0;
        NodeListReg list = inputToListReg(mapPath, o.aop, &parsed);
        requirePoints(parsed, mapPath);
        return list;
    });
    const Graph reduced = table.run("reduction", [&] {
        Graph g = graph::sphericalReduction(input, p.sphericalTime, p.sphericalDistance);
        o.setAop(g.getSize());
        p.preprocess(o.aop);
        return g;
    });
    float distance = o.quick ? o.maxDist : p.frontDistance;
    KAVROLOG("Calculating neighbours with distance %%i", truncToInt(distance));
    Graph nb(0);
    Graph wg(0);
    table.run("graphs", [&] {
        nb = graph::createNeighboursGraph(*reduced.getCoords(), reduced.getLat(), o.aop, distance);
        KAVROLOG("Creating graph");
        wg = graph::createWeightedFrontGraph(nb, o, p);
        wg.trimEdges(10);
    });
    KAVROLOG("Read mesh file");
    const std::string meshPath =
        o.root + "/input/LAT_mesh_p" + std::to_string(o.defaultAop) + ".txt";
    const int count = table.run("reading", [&] { return countLines(meshPath); });
    const NodeListReg mesh = table.run("reading", [&] {
        int parsed = 0;
        NodeListReg list = inputToListReg(meshPath, count, &parsed);
        requirePoints(parsed, meshPath);
        return list;
    });
    DEBUG("First front: %%i %%i", o.aop, count);
    KAVROLOG("Create front");
    Basefront front(o.aop, count, o.period);
    table.run("base front", [&] {
        front.init(mesh.getCoords(),
                   std::span<const float>(reduced.getLat(), static_cast<std::size_t>(o.aop)));
        front.mapToMesh(*reduced.getCoords());
        front.mapScarToMesh(*reduced.getCoords(), p.scarSphere);
        front.preprocess(wg, p, o.mode);
    });
    o.setAop(front.getAopReduced());
    DEBUG("Aop new: %%i, reduced: %%i", front.getAopNew(), front.getAopReduced());
    o.print();

    SourceFactoryReg sofa(o.period, front.getAopReduced(), front.getAtReduced(), o);
    KAVROLOG("Find loops");
    std::cout << "Quick calculation: " << o.quick << std::endl;
    table.run("loop sweep", [&] {
        if (o.quick) {
            sofa.findLoopsSingle(front, p, o);
        } else {
            sofa.findLoopsAll(front, p, o);
        }
    });
    KAVROLOG("Find focal sources");
    table.run("focal sweep", [&] {
        if (o.focal) {
            sofa.findFocals(front, p, o.shift);
        }
    });

    KAVROLOG("Write output to files");
    table.run("writing", [&] {
        writeScarFile(o.root, o.aop, front);
        writeResultLoops(o.root, 0, sofa.getLoops());
        writeResultFocal(o.root, 0, front, sofa.getFocals());
        writeLatFile(o.root, front);
        if (o.graph) {
            writeGraph(o.root, wg, nb, 0);
        }
    });
    DEBUG("Second front: %%i, %%i", front.getAopReduced(), front.getAopNew());

    KAVROLOG("Write visualization to files");
    distance = o.quick ? o.maxDist : p.frontDistance;
    Graph nbFinal(0);
    Graph wgFinal(0);
    table.run("graphs", [&] {
        nbFinal = graph::createNeighboursGraph(front.getCoordReduced(), front.getAtReduced(),
                                               front.getAopReduced(), distance);
        wgFinal = graph::createWeightedFrontGraph(nbFinal, o, p);
    });
    Wavefront loopfront(front.getAopReduced(), front.getAopNew(), o.period);
    table.run("wavefront", [&] {
        loopfront.init(front.getCoordNew(),
                       std::span<const float>(front.getAtReduced(),
                                              static_cast<std::size_t>(front.getAopReduced())));
        loopfront.mapToMesh(front.getCoordReduced());
        loopfront.createLoopband(sofa.getLoopRecords(), sofa.getMinVar(), p);
    });
    table.run("writing", [&] { writeFront("loopband", loopfront, o); });
    table.run("wavefront", [&] {
        loopfront.createWavefront(wgFinal, sofa.getLoopRecords(), sofa.getMinVar(), p);
    });
    table.run("writing", [&] {
        writeFront("front", loopfront, o);
        writeSpeed(loopfront, o);
        writeROC(o.root, 0, o.aop, loopfront);
        writeMeshFile(o.root, loopfront);
    });
}

// Thread times of the window stages, summed over the windows of one worker.
struct WindowTimes {
    double wall[5] = {0, 0, 0, 0, 0};
    double cpu[5] = {0, 0, 0, 0, 0};
};

const char* const windowStages[5] = {"graphs", "loop search", "focal search", "wavefront",
                                     "writing"};

template <typename Work>
void timeWindowStage(WindowTimes& times, int stage, Work work) {
    const double wall0 = wallSeconds();
    const double cpu0 = threadCpuSeconds();
    work();
    times.wall[stage] += wallSeconds() - wall0;
    times.cpu[stage] += threadCpuSeconds() - cpu0;
}

// The time-series analysis, stage by stage.
void timeSeries(Options& o, Parameters& p, StageTable& table) {
    INFO("Processing Irregular...");
    KAVROLOG("Reading input");
    const std::string seriesPath = o.root + "/input/" + o.latfile;
    const std::string meshPath =
        o.root + (o.front ? "/input/LAT_mesh_p" : "/input/LAT_p") + std::to_string(o.aop) + ".txt";
    const NodeListIrr input = table.run("reading", [&] {
        int parsed = 0;
        NodeListIrr list = inputToListIrr(seriesPath, o.aop, &parsed);
        requirePoints(parsed, seriesPath);
        return list;
    });
    p.preprocess(o.aop);
    const int count = table.run("reading", [&] { return countLines(meshPath); });
    const NodeListIrr mesh = table.run("reading", [&] { return inputToListIrr(meshPath, count); });
    KAVROLOG("Calculating neighbours");
    Graph nb(0);
    table.run("graphs", [&] {
        nb = graph::createNeighboursGraph(input.getCoords(), input.getLats(), o.aop, o.maxDist);
    });
    table.run("writing", [&] {
        copyFile(o.root, "LAT_p" + std::to_string(o.aop) + ".txt");
        copyFile(o.root, "LAT_mesh_p" + std::to_string(o.aop) + ".txt");
    });

    const std::int64_t windows =
        (static_cast<std::int64_t>(o.end) - o.start + o.step) / static_cast<std::int64_t>(o.step);
    // The neighbourhoods of the mesh points that every window's fronts share.
    NeighbourTable meshNeighbours;
    if (o.front) {
        table.run("wavefront", [&] {
            const SpatialGrid meshIndex(mesh.getCoords(), count, p.frontPadDistance / 4.0f);
            meshNeighbours = NeighbourTable(meshIndex, mesh.getCoords(), p.frontPadDistance, false);
        });
    }
    LatestWindowFile speedFile;
    LatestWindowFile meshFile;
    std::vector<WindowTimes> perThread(static_cast<std::size_t>(omp_get_max_threads()));
    std::vector<MidpointMemo> midpointMemos(perThread.size());
    table.run("windows (parallel)", [&] {
#pragma omp parallel for schedule(static)
        for (std::int64_t k = 0; k < windows; ++k) {
            const int t = static_cast<int>(o.start + k * o.step);
            WindowTimes& times = perThread[static_cast<std::size_t>(omp_get_thread_num())];
            KAVROLOG("Running calculation for time: %%i", t);
            const Array2D<float> ats = selectAT(input.getLats(), t, o.aop);
            Graph graphT(0);
            timeWindowStage(times, 0, [&] { graphT = graph::createFrontGraphIrr(nb, t, ats, o); });
            SourceFactoryIrr sofa(t, o.aop, ats, o);
            timeWindowStage(times, 1, [&] { sofa.findLoops(graphT, t); });
            timeWindowStage(times, 2, [&] {
                if (o.focal) {
                    sofa.findFocals(graphT, nb, t);
                }
            });
            DEBUG("Loops found: %%i", sofa.getLoopCount());
            timeWindowStage(times, 4, [&] {
                writeResultLoops(o.root, t, sofa.getLoops());
                writeResultFocal(o.root, t, graphT, sofa.getFocals());
                if (o.graph) {
                    writeGraph(o.root, graphT, nb, t);
                }
            });
            if (o.front) {
                std::vector<float> frontAt(static_cast<std::size_t>(o.aop));
                for (int i = 0; i < o.aop; ++i) {
                    frontAt[static_cast<std::size_t>(i)] = ats[i][0];
                }
                Wavefront loopfront(o.aop, count, o.period);
                timeWindowStage(times, 3, [&] {
                    loopfront.init(mesh.getCoords(), frontAt);
                    loopfront.shareMeshNeighbours(&meshNeighbours);
                    loopfront.useMidpointMemo(
                        &midpointMemos[static_cast<std::size_t>(omp_get_thread_num())]);
                    loopfront.mapToMesh(input.getCoords());
                    loopfront.createLoopbandIrr(sofa.getLoopRecords(), sofa.getMinVar(), p, ats);
                });
                timeWindowStage(times, 4, [&] { writeFront("loopband", loopfront, o, t); });
                timeWindowStage(times, 3, [&] {
                    loopfront.createWavefrontIrr(graphT, sofa.getLoopRecords(), sofa.getMinVar(), p,
                                                 ats);
                });
                timeWindowStage(times, 4, [&] {
                    writeFront("front", loopfront, o, t);
                    speedFile.writeIfLatest(t, [&] { writeSpeed(loopfront, o); });
                    writeROC(o.root, t, o.aop, loopfront);
                    meshFile.writeIfLatest(t, [&] { writeMeshFile(o.root, loopfront); });
                });
            }
        }
    });
    const double windowPeak = table.stage("windows (parallel)").peak;
    for (int s = 0; s < 5; ++s) {
        StageFigures& figures = table.stage(windowStages[s]);
        for (const WindowTimes& times : perThread) {
            figures.wall += times.wall[s];
            figures.cpu += times.cpu[s];
        }
        figures.peak = std::max(figures.peak, windowPeak);
    }
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    switch (parseCommandLine(argc, argv, o, std::cout, std::cerr)) {
    case ParseOutcome::Help:
        return 0;
    case ParseOutcome::Error:
        return 1;
    case ParseOutcome::Run:
        break;
    }
    if (o.aop < 1 || (o.period == -1 ? o.step < 1 : o.period < 1)) {
        std::cerr << "bench_stages: give --aop, and --period or a time series with --step\n";
        return 1;
    }
    StageTable table;
    const double wall0 = wallSeconds();
    const double cpu0 = cpuSeconds();
    try {
        Parameters p(o.mode);
        if (o.period == -1) {
            timeSeries(o, p, table);
        } else {
            singleMap(o, p, table);
        }
    } catch (const RunError& e) {
        std::cout.flush();
        std::cerr << "bench_stages: " << e.what() << "\n";
        return e.status();
    }
    std::cout.flush();
    std::fprintf(stderr, "threads %d\n", omp_get_max_threads());
    table.print(wallSeconds() - wall0, cpuSeconds() - cpu0);
    return 0;
}
