#include "pipeline/timeSeries.h"

#include "core/activationTime.h"
#include "core/caseFiles.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/neighbourTable.h"
#include "core/parallel.h"
#include "core/spatialGrid.h"
#include "detect/timeSeriesDetector.h"
#include "front/midpointTable.h"
#include "front/wavefront.h"
#include "graph/neighbourGraph.h"
#include "graph/seriesGraph.h"
#include "input/lineCount.h"
#include "input/pointFiles.h"
#include "output/graphFiles.h"
#include "output/inputCopy.h"
#include "output/meshFiles.h"
#include "output/resultFiles.h"
#include "output/runSummary.h"
#include "pipeline/latestWindowFields.h"
#include "pipeline/mapFields.h"
#include "pipeline/memoryPlan.h"
#include "settings/parameters.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <omp.h>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// What every window reads: the run's settings and the records made before the windows.
struct Shared {
    const Options& o;
    const RunContext& run;
    const Parameters& p;
    const SeriesPoints& input;
    const MapPoints& mesh; // only its coordinates are used
    const Graph& neighbours;
    // The wavefront of the window with the largest start, for the speed and mesh files.
    LatestWindowFields& latestWavefront;
    // The neighbourhoods of the mesh points at the fronts' padding distance, with fronts.
    const NeighbourTable* meshNeighbours;
    // The midpoint searches of the neighbour graph's edges on the mesh, with fronts.
    const MidpointTable* midpoints;
    StageObserver* observer;
    // With --fields 1: the series points (the nodes of loops and focal arrows) and the mesh
    // triangles of the fields stage.
    const MapPoints* seriesPoints;
    const std::optional<std::vector<MeshTriangle>>& triangles;
};

// A time series runs the fields stage only when --fields 1 is given: per window it costs about
// as much again as the window's own analysis.
bool seriesFields(const Options& o) {
    return o.fields && o.wasGiven("fields");
}

// What the searches of one window found.
struct WindowSources {
    std::vector<Loop> loops;
    FocalArrows focals;
};

// The two builds of the mesh fields of one window.
struct DisplayFields {
    MeshFields loopband;
    MeshFields wavefront;
};

// The memory one worker holds for a window: its two activation graphs, each with a distance for
// every neighbour pair (as large as the neighbour graph at most), and with fronts the fields of
// a wavefront on the mesh.
std::uint64_t windowBytes(std::uint64_t neighbourBytes, const Options& o, int meshCount) {
    constexpr std::uint64_t frontBytesPerVertex = 512;
    const auto vertices = static_cast<std::uint64_t>(std::max(meshCount, 0));
    return 2 * neighbourBytes + (o.front ? frontBytesPerVertex * vertices : 0) +
           (seriesFields(o) ? fieldsStageBytes(meshCount, o.pointCount) : 0);
}

graph::SeriesEdgeLimits edgeLimitsOf(const Options& o) {
    return {o.distance, o.cvmin, o.cvmax, o.jump};
}

LoopLimits loopLimitsOf(const Options& o) {
    return {o.variance, o.intervar, o.minArrows, o.coreSep};
}

WindowSources findSources(int t, const Array2D<float>& next, const Graph& frontGraph,
                          const Shared& s) {
    const int n = s.o.pointCount;
    TimeSeriesDetector detector(n, next, loopLimitsOf(s.o));
    inStage(s.observer, "loop search", [&] { detector.findLoops(frontGraph, t); });
    if (s.o.focal) {
        inStage(s.observer, "focal search",
                [&] { detector.findFocals(frontGraph, s.neighbours, t); });
    }
    s.run.log.debug("Loops found: %%i", detector.getLoopCount());
    return {detector.getLoops(), detector.getFocals()};
}

DisplayFields displayFields(const Array2D<float>& next, const Graph& frontGraph,
                            const WindowSources& sources, const Shared& s) {
    const int n = s.o.pointCount;
    std::vector<float> firstActivation(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        firstActivation[static_cast<std::size_t>(i)] = next[i][0];
    }
    Wavefront front(n, s.mesh.count(), s.o.period);
    front.init(s.mesh.coords, firstActivation);
    front.shareMeshNeighbours(s.meshNeighbours);
    front.useMidpointTable(s.midpoints);
    front.mapToMesh(s.input.coords);
    DisplayFields fields{front.createLoopband(sources.loops, s.p, next), {}};
    fields.wavefront = front.createWavefront(frontGraph, sources.loops, s.p, next);
    return fields;
}

// Writes the window's field files, then hands its wavefront on for the speed and mesh files.
void writeDisplayFields(int t, DisplayFields&& fields, const Shared& s) {
    const int n = s.o.pointCount;
    const Array2D<float>& mesh = s.mesh.coords;
    writeFieldFile(s.run, case_files::loopbandField, t, n, mesh, fields.loopband);
    writeFieldFile(s.run, case_files::frontField, t, n, mesh, fields.wavefront);
    writeRocFile(s.run, t, n, mesh, fields.wavefront);
    s.latestWavefront.offer(t, std::move(fields.wavefront));
}

// The fields stage of window t on its selected activation times, each as the time since the
// window start; a point without an activation after the start has none. The cycle length is
// --period when given, else the median over the points of the interval to their next activation.
void windowFields(int t, const Array2D<float>& next, const WindowSources& sources,
                  const Shared& s) {
    const int n = s.o.pointCount;
    MapPoints measured{s.seriesPoints->coords, std::vector<float>(static_cast<std::size_t>(n))};
    std::vector<float> intervals;
    for (int i = 0; i < n; ++i) {
        const float first = next[i][0];
        const bool timed = first >= 0.0f && first > static_cast<float>(t);
        measured.times[static_cast<std::size_t>(i)] =
            timed ? first - static_cast<float>(t) : std::numeric_limits<float>::quiet_NaN();
        if (timed && next[i][1] > first) {
            intervals.push_back(next[i][1] - first);
        }
    }
    int cycleLength = s.o.period;
    if (cycleLength <= 0 && !intervals.empty()) {
        const auto mid = intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2);
        std::nth_element(intervals.begin(), mid, intervals.end());
        cycleLength = truncToInt(*mid);
    }
    runFieldsStage(s.run, t,
                   {measured, s.mesh.coords, s.triangles, cycleLength, *s.seriesPoints,
                    sources.loops, sources.focals},
                   s.o.fieldSettings, s.observer, true);
}

// Each loop's cycle length in a window: the median over its nodes of the time from the node's
// activation in the window (`next` column 0) to its next one (column 1); NaN without any.
std::vector<float> loopCycles(std::span<const Loop> loops, const Array2D<float>& next) {
    std::vector<float> cycles;
    std::vector<float> intervals;
    for (const Loop& loop : loops) {
        if (isEndOfLoops(loop)) {
            break;
        }
        intervals.clear();
        for (const int node : loop.cycle()) {
            if (node >= 0 && node < next.rows() && next[node][0] >= 0.0f &&
                next[node][1] > next[node][0]) {
                intervals.push_back(next[node][1] - next[node][0]);
            }
        }
        std::sort(intervals.begin(), intervals.end());
        const std::size_t n = intervals.size();
        cycles.push_back(n == 0       ? std::numeric_limits<float>::quiet_NaN()
                         : n % 2 == 1 ? intervals[n / 2]
                                      : (intervals[n / 2 - 1] + intervals[n / 2]) / 2.0f);
    }
    return cycles;
}

// One window: its activations, graph, loops, focal sources, files and, with fronts, its fields.
void analyseWindow(int t, const Shared& s) {
    const Options& o = s.o;
    s.run.log.stage("Running calculation for time: %%i", t);
    const Array2D<float> next = selectAT(s.input.series, t, o.pointCount);
    const Graph frontGraph = inStage(s.observer, "graphs", [&] {
        return graph::createSeriesFrontGraph(s.neighbours, t, o.pointCount, next, edgeLimitsOf(o));
    });
    const WindowSources sources = findSources(t, next, frontGraph, s);
    inStage(s.observer, "writing", [&] {
        writeResultLoops(s.run, t, sources.loops);
        writeResultFocal(s.run, t, s.input.coords, o.pointCount, sources.focals);
        if (s.run.summary != nullptr) {
            s.run.summary->addTime(t, sources.loops, sources.focals, s.input.coords, {},
                                   loopCycles(sources.loops, next));
        }
        if (o.graph) {
            writeGraphFiles(s.run, t, frontGraph, s.neighbours);
        }
    });
    if (s.seriesPoints != nullptr) {
        windowFields(t, next, sources, s);
    }
    if (!o.front) {
        return;
    }
    DisplayFields fields = inStage(s.observer, "wavefront",
                                   [&] { return displayFields(next, frontGraph, sources, s); });
    inStage(s.observer, "writing", [&] { writeDisplayFields(t, std::move(fields), s); });
}

// More windows than this are refused: a run writes at least two files per window.
constexpr std::int64_t maxWindows = 1000000;

// The window starts of the run: every multiple of the step from start up to and including end,
// but none after the last activation time of the series. A later window sees no activation
// after its start, so every point would wrap round to its first activation and the window would
// repeat the first beat under a later time; an --end far beyond the data would also run and
// write without end.
struct Windows {
    int start;
    int step;
    std::int64_t count;
    int at(std::int64_t k) const {
        return static_cast<int>(static_cast<std::int64_t>(start) + k * step);
    }
};

Windows windowsOf(const Options& o, const std::string& seriesPath, const SeriesPoints& input,
                  const Log& log) {
    const double last = lastActivation(input.series);
    if (std::isnan(last)) {
        throw RunError("No activation time could be read from the series file " + seriesPath,
                       exitData);
    }
    // The last start that still sees a later activation.
    const double lastStart = std::ceil(last) - 1.0;
    std::int64_t end = o.end;
    if (static_cast<double>(end) > lastStart) {
        end = static_cast<std::int64_t>(std::max(lastStart, static_cast<double>(INT_MIN)));
        log.warning("Option --end %%i lies beyond the last activation time of the series: the "
                    "windows end at %%i",
                    o.end, static_cast<int>(end));
    }
    const std::int64_t count =
        std::max<std::int64_t>(0, (end - o.start + o.step) / static_cast<std::int64_t>(o.step));
    if (count > maxWindows) {
        throw RunError("Options --start " + std::to_string(o.start) + ", --end " +
                           std::to_string(end) + " and --step " + std::to_string(o.step) +
                           " give " + std::to_string(count) + " windows, more than the " +
                           std::to_string(maxWindows) +
                           " a run analyses: narrow the range or take a larger step",
                       exitUsage);
    }
    if (count == 0 && o.end >= o.start) {
        log.warning("No window starts before the last activation time of the series");
    }
    return Windows{o.start, o.step, count};
}

} // namespace

Parameters runTimeSeries(const Options& o, const RunContext& run, StageObserver* observer) {
    const Log& log = run.log;
    log.info("Processing Irregular...");
    log.stage("Reading input");
    const std::string seriesPath = run.inputPath(o.latFile);
    const SeriesPoints input = inStage(observer, "reading", [&] {
        requirePointLines(seriesPath, o.pointCount, "series file", log);
        return readSeriesPoints(seriesPath, o.pointCount, log).points;
    });
    const Windows windows = windowsOf(o, seriesPath, input, log);
    const Parameters p = withGenericBands(Parameters{}, o.pointCount, log);

    // Without fronts or fields the series file serves as the mesh. The fronts use only the
    // mesh's coordinates.
    const bool fields = seriesFields(o);
    const bool onMesh = o.front || fields;
    const std::string meshPath =
        onMesh ? run.inputPath(case_files::meshFile(o.pointCount)) : seriesPath;
    const MapPoints mesh = inStage(observer, "reading", [&] {
        PointsRead<MapPoints> read = readMeshPoints(meshPath, countLines(meshPath), log);
        if (onMesh && read.linesRead < 1) {
            // The display fields and the fields stage are made on the mesh.
            throw RunError("No point could be read from the mesh file " + meshPath + ": " +
                               case_files::meshNameRule(o.pointCount),
                           exitData);
        }
        return std::move(read.points);
    });
    // The mesh triangles of the fields stage, read before any result is written.
    const std::optional<std::vector<MeshTriangle>> triangles =
        fields ? inStage(observer, "reading", [&] { return readMeshTriangles(run, mesh.count()); })
               : std::nullopt;
    std::optional<MapPoints> seriesPoints;
    if (fields) {
        seriesPoints = MapPoints{input.coords, std::vector<float>(input.coords.rows(), 0.0f)};
    }
    if (run.summary != nullptr) {
        run.summary->setInput(o.pointCount, o.pointCount, onMesh ? mesh.count() : 0);
    }

    log.stage("Calculating neighbours");
    // The graphs grow with the pairs of neighbours: count them before building anything, and
    // let the windows run side by side only as far as the memory holds them.
    const std::uint64_t available = availableMemory(o.maxMemoryMB);
    const std::int64_t edges = graph::countNeighbourEdges(input.coords, o.pointCount, o.distance);
    const std::string cause = neighbourCause(edges, o.pointCount, o.distance);
    const std::uint64_t neighbourBytes = graph::neighbourGraphBytes(edges, o.pointCount);
    workersThatFit({neighbourBytes, 0}, available, 1, "the neighbour graph", cause, log);
    const std::uint64_t midpointBytes =
        o.front ? MidpointTable::bytesPerEdge *
                      static_cast<std::uint64_t>(std::max<std::int64_t>(edges, 0))
                : 0;
    const MemoryNeed windowNeed{neighbourBytes + midpointBytes,
                                windowBytes(neighbourBytes, o, mesh.count())};
    const int workers =
        workersThatFit(windowNeed, available, omp_get_max_threads(),
                       "the neighbour graph with the graphs of a window", cause, log);
    const Graph neighbours = inStage(observer, "graphs", [&] {
        return graph::createNeighboursGraph(input.coords, input.series, o.pointCount, o.distance);
    });
    inStage(observer, "writing", [&] {
        // The output folder's readers find the series under the point file's standard name.
        if (const auto reason =
                copyInputFile(run, o.latFile, case_files::pointFile(o.pointCount))) {
            log.error("Unable to open file: %%s (%%s)", seriesPath, *reason);
        }
        // Without fronts the mesh is not needed: its copy is only missed.
        const std::string meshName = case_files::meshFile(o.pointCount);
        if (const auto reason = copyInputFile(run, meshName, meshName)) {
            if (onMesh) {
                log.error("Unable to open file: %%s (%%s)", run.inputPath(meshName), *reason);
            } else {
                log.warning("No mesh file %%s (%%s): the output folder gets no copy of it",
                            run.inputPath(meshName), *reason);
            }
        }
    });

    LatestWindowFields latestWavefront;
    // Every window's fronts ask for the same neighbourhoods of the mesh points, and lay edges of
    // the neighbour graph onto the mesh with the same midpoint searches: find them once.
    NeighbourTable meshNeighbours;
    MidpointTable midpoints;
    if (o.front) {
        inStage(observer, "wavefront", [&] {
            const SpatialGrid meshIndex(mesh.coords, mesh.count(), p.frontPadDistance / 4.0f);
            meshNeighbours = NeighbourTable(meshIndex, mesh.coords, p.frontPadDistance, false);
            Front mapped(o.pointCount, mesh.count(), o.period);
            mapped.init(mesh.coords, nullptr);
            mapped.mapToMesh(input.coords);
            midpoints = MidpointTable(mesh.coords, mesh.count(), neighbours, o.pointCount,
                                      [&](int i, int j) {
                                          return mapped.edgeMidpoints(mapped.getMeasuredToMesh(i),
                                                                      mapped.getMeasuredToMesh(j));
                                      });
        });
    }
    const Shared shared{o,
                        run,
                        p,
                        input,
                        mesh,
                        neighbours,
                        latestWavefront,
                        o.front ? &meshNeighbours : nullptr,
                        o.front ? &midpoints : nullptr,
                        observer,
                        seriesPoints ? &*seriesPoints : nullptr,
                        triangles};
    inStage(observer, "windows (parallel)", [&] {
        // An exception must not leave a worker thread: the first window that failed (in time
        // order) ends the run once every worker is done.
        std::mutex failureLock;
        std::int64_t failedWindow = windows.count;
        std::exception_ptr failure;
        std::atomic<std::int64_t> finished{0};
        // Each worker takes the next window when it is done with one: windows differ in cost
        // (their activations and loops), and nothing they write depends on which worker ran
        // them or in which order they end. A worker left without a window helps with the inner
        // loops of the windows still running.
        std::atomic<std::int64_t> nextWindow{0};
        OuterLoop outer;
#pragma omp parallel num_threads(workers)
        for (std::int64_t k = nextWindow.fetch_add(1);; k = nextWindow.fetch_add(1)) {
            if (k >= windows.count) {
                outer.waitForOthers();
                break;
            }
            try {
                analyseWindow(windows.at(k), shared);
                log.done("Window", finished.fetch_add(1) + 1, windows.count);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (k < failedWindow) {
                    failedWindow = k;
                    failure = std::current_exception();
                }
            }
        }
        // The speed and mesh files carry no window start: the fields of the latest window that
        // finished, also when another window failed.
        if (const MeshFields* latest = latestWavefront.fields()) {
            inStage(observer, "writing", [&] {
                writeSpeedFile(run, 0, o.pointCount, mesh.coords, *latest);
                writeMeshFile(run, o.pointCount, mesh.coords, *latest);
            });
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    });
    return p;
}
