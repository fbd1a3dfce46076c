#include "pipeline/timeSeries.h"

#include "core/activationTime.h"
#include "core/error.h"
#include "core/neighbourTable.h"
#include "core/spatialGrid.h"
#include "detect/timeSeriesDetector.h"
#include "front/midpointMemo.h"
#include "front/wavefront.h"
#include "graph/graph.h"
#include "graph/graphFactory.h"
#include "input/lineCount.h"
#include "input/pointFiles.h"
#include "log/log.h"
#include "output/writers.h"
#include "pipeline/latestWindowFile.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <omp.h>
#include <span>
#include <string>
#include <vector>

namespace {

struct Shared {
    const Options& o;
    const Parameters& p;
    const NodeListIrr& input;
    const NodeListIrr& mesh;
    const Graph& nb;
    int count;
    LatestWindowFile& speedFile;
    LatestWindowFile& meshFile;
    // The neighbourhoods of the mesh points at the fronts' padding distance, with fronts.
    const NeighbourTable* meshNeighbours;
    // One memo of the fronts' midpoint searches per worker thread.
    std::vector<MidpointMemo>& midpointMemos;
};

// One window: its activations, graph, loops, focal sources, files and, with fronts, its fields.
void analyseWindow(int t, const Shared& s) {
    const Options& o = s.o;
    KAVROLOG("Running calculation for time: %%i", t);
    const Array2D<float> ats = selectAT(s.input.getLats(), t, o.aop);
    const Graph graphT = graph::createFrontGraphIrr(s.nb, t, ats, o);
    SourceFactoryIrr sofa(t, o.aop, ats, o);
    sofa.findLoops(graphT, t);
    if (o.focal) {
        sofa.findFocals(graphT, s.nb, t);
    }
    DEBUG("Loops found: %%i", sofa.getLoopCount());
    writeResultLoops(o.root, t, sofa.getLoops());
    writeResultFocal(o.root, t, graphT, sofa.getFocals());
    if (o.graph) {
        writeGraph(o.root, graphT, s.nb, t);
    }
    if (!o.front) {
        return;
    }
    std::vector<float> frontAt(static_cast<std::size_t>(o.aop));
    for (int i = 0; i < o.aop; ++i) {
        frontAt[static_cast<std::size_t>(i)] = ats[i][0];
    }
    Wavefront loopfront(o.aop, s.count, o.period);
    loopfront.init(s.mesh.getCoords(), frontAt);
    loopfront.shareMeshNeighbours(s.meshNeighbours);
    loopfront.useMidpointMemo(&s.midpointMemos.at(static_cast<std::size_t>(omp_get_thread_num())));
    loopfront.mapToMesh(s.input.getCoords());
    loopfront.createLoopbandIrr(sofa.getLoopRecords(), sofa.getMinVar(), s.p, ats);
    writeFront("loopband", loopfront, o, t);
    loopfront.createWavefrontIrr(graphT, sofa.getLoopRecords(), sofa.getMinVar(), s.p, ats);
    writeFront("front", loopfront, o, t);
    s.speedFile.writeIfLatest(t, [&] { writeSpeed(loopfront, o); });
    writeROC(o.root, t, o.aop, loopfront);
    s.meshFile.writeIfLatest(t, [&] { writeMeshFile(o.root, loopfront); });
}

// More windows than this are refused: a run writes at least two files per window.
constexpr std::int64_t maxWindows = 1000000;

// The latest activation time of the series (the finite times of each row up to its first -1),
// or NaN when it holds none.
double lastActivation(const NodeListIrr& input) {
    double last = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < input.getSize(); ++i) {
        for (const float time : std::span<const float>(input.getLats(i), seriesLength)) {
            if (time == -1.0f) {
                break;
            }
            if (std::isfinite(time) && !(static_cast<double>(time) <= last)) {
                last = time;
            }
        }
    }
    return last;
}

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

Windows windowsOf(const Options& o, const std::string& seriesPath, const NodeListIrr& input) {
    const double last = lastActivation(input);
    if (std::isnan(last)) {
        throw RunError("No activation time could be read from the series file " + seriesPath,
                       exitData);
    }
    // The last start that still sees a later activation.
    const double lastStart = std::ceil(last) - 1.0;
    std::int64_t end = o.end;
    if (static_cast<double>(end) > lastStart) {
        end = static_cast<std::int64_t>(std::max(lastStart, static_cast<double>(INT_MIN)));
        WARNING("Option --end %%i lies beyond the last activation time of the series: the "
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
        WARNING("No window starts before the last activation time of the series");
    }
    return Windows{o.start, o.step, count};
}

} // namespace

void processIrr(Options& o, Parameters& p) {
    INFO("Processing Irregular...");
    KAVROLOG("Reading input");
    const std::string seriesPath = o.root + "/input/" + o.latfile;
    requirePointLines(seriesPath, o.aop, "series file");
    const NodeListIrr input = inputToListIrr(seriesPath, o.aop);
    const Windows windows = windowsOf(o, seriesPath, input);
    p.preprocess(o.aop);

    // Without fronts the point file under its standard name serves as the mesh.
    const std::string meshPath =
        o.root + (o.front ? "/input/LAT_mesh_p" : "/input/LAT_p") + std::to_string(o.aop) + ".txt";
    const int count = countLines(meshPath);
    int parsed = 0;
    const NodeListIrr mesh = inputToListIrr(meshPath, count, &parsed);
    if (o.front && parsed < 1) {
        // The display fields are made on the mesh.
        throw RunError("No point could be read from the mesh file " + meshPath, exitData);
    }

    KAVROLOG("Calculating neighbours");
    const Graph nb =
        graph::createNeighboursGraph(input.getCoords(), input.getLats(), o.aop, o.maxDist);
    copyFile(o.root, "LAT_p" + std::to_string(o.aop) + ".txt");
    copyFile(o.root, "LAT_mesh_p" + std::to_string(o.aop) + ".txt");

    LatestWindowFile speedFile;
    LatestWindowFile meshFile;
    // Every window's fronts ask for the same neighbourhoods of the mesh points: find them once.
    NeighbourTable meshNeighbours;
    if (o.front) {
        const SpatialGrid meshIndex(mesh.getCoords(), count, p.frontPadDistance / 4.0f);
        meshNeighbours = NeighbourTable(meshIndex, mesh.getCoords(), p.frontPadDistance, false);
    }
    std::vector<MidpointMemo> midpointMemos(static_cast<std::size_t>(omp_get_max_threads()));
    const Shared shared{o,
                        p,
                        input,
                        mesh,
                        nb,
                        count,
                        speedFile,
                        meshFile,
                        o.front ? &meshNeighbours : nullptr,
                        midpointMemos};
    // Contiguous blocks of windows per worker, each worker in increasing time.
#pragma omp parallel for schedule(static)
    for (std::int64_t k = 0; k < windows.count; ++k) {
        analyseWindow(windows.at(k), shared);
    }
}
