#include "pipeline/singleMap.h"

#include "core/caseFiles.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/numeric.h"
#include "detect/singleMapDetector.h"
#include "front/basefront.h"
#include "front/wavefront.h"
#include "graph/neighbourGraph.h"
#include "graph/weightedGraph.h"
#include "input/lineCount.h"
#include "input/pointFiles.h"
#include "output/graphFiles.h"
#include "output/meshFiles.h"
#include "output/resultFiles.h"
#include "output/runSummary.h"
#include "pipeline/mapFields.h"
#include "pipeline/memoryPlan.h"
#include "settings/parameters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <omp.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// The neighbour graph of a point set and the weighted activation graph built on it. The graphs
// borrow the points, which must outlive them.
struct WeightedGraphs {
    Graph neighbours;
    Graph weighted;
};

// What the loop and focal searches found on the reduced map.
struct Sources {
    std::vector<Loop> loops;
    FocalArrows focals;
};

// The two builds of the mesh fields.
struct DisplayFields {
    MeshFields loopband;
    MeshFields wavefront;
};

// A file from which the reader took no point leaves nothing to analyse; `hint` says how to
// put it right.
void requirePoints(int linesRead, const std::string& what, const std::string& path,
                   const std::string& hint = "") {
    if (linesRead < 1) {
        throw RunError("No point could be read from the " + what + " " + path +
                           (hint.empty() ? "" : ": " + hint),
                       exitData);
    }
}

MapPoints readMap(const Options& o, const RunContext& run) {
    const std::string path = run.inputPath(o.latFile);
    requirePointLines(path, o.pointCount, "map file", run.log);
    return readMapPoints(path, o.pointCount, run.log).points;
}

// The mesh belongs to the amount of points as given. Only its coordinates are used.
MapPoints readMesh(const Options& o, const RunContext& run) {
    const std::string path = run.inputPath(case_files::meshFile(o.pointCount));
    PointsRead<MapPoints> mesh = readMeshPoints(path, countLines(path), run.log);
    requirePoints(mesh.linesRead, "mesh file", path, case_files::meshNameRule(o.pointCount));
    return std::move(mesh.points);
}

// The sweep searches its own ranges of distance, velocities and jump: the options that set them
// for a single search are not used without --quick.
void warnSweepSetsSearchOptions(const Options& o, const Log& log) {
    if (o.quick) {
        return;
    }
    std::string unused;
    for (const char* name : {"distance", "cvmin", "cvmax", "jump"}) {
        if (o.wasGiven(name)) {
            unused += (unused.empty() ? "--" : ", --") + std::string(name);
        }
    }
    if (!unused.empty()) {
        log.warning("%%s: not used by the sweep of a single map, which searches its own ranges; "
                    "add --quick 1 to run one search with the values given",
                    unused);
    }
}

// The vertex of `mesh` at each point of `points`, which are mesh points (the reduced map is thinned
// from the mesh): the first vertex with the same coordinates, or -1.
std::vector<int> meshVerticesOf(const MapPoints& points, const MapPoints& mesh) {
    const auto key = [](const float* xyz) {
        return std::array<std::uint32_t, 3>{std::bit_cast<std::uint32_t>(xyz[0]),
                                            std::bit_cast<std::uint32_t>(xyz[1]),
                                            std::bit_cast<std::uint32_t>(xyz[2])};
    };
    std::map<std::array<std::uint32_t, 3>, int> vertexAt;
    for (int v = mesh.count() - 1; v >= 0; --v) {
        vertexAt[key(mesh.coords[v])] = v;
    }
    std::vector<int> vertices;
    vertices.reserve(static_cast<std::size_t>(points.count()));
    for (int i = 0; i < points.count(); ++i) {
        const auto found = vertexAt.find(key(points.coords[i]));
        vertices.push_back(found == vertexAt.end() ? -1 : found->second);
    }
    return vertices;
}

// The neighbour distance of the graphs the fronts are built from: the run's own with --quick.
float frontDistance(const Options& o, const Parameters& p) {
    return o.quick ? o.distance : p.frontDistance;
}

WeightedGraphs weightedGraphs(const MapPoints& points, float distance, const Options& o,
                              const Parameters& p, const Log& log) {
    Graph neighbours =
        graph::createNeighboursGraph(points.coords, points.times.data(), points.count(), distance);
    Graph weighted =
        graph::createWeightedFrontGraph(neighbours, 0, points.count(), o.period, p, log);
    return {std::move(neighbours), std::move(weighted)};
}

// The memory check of a stage that builds the neighbour graph of `points` at `distance` and
// `graphs` graphs of that size beside it, one at a time.
void checkGraphMemory(const MapPoints& points, float distance, std::uint64_t graphs,
                      std::uint64_t available, const std::string& what, const Log& log) {
    const std::int64_t edges = graph::countNeighbourEdges(points.coords, points.count(), distance);
    const std::uint64_t bytes = graph::neighbourGraphBytes(edges, points.count());
    workersThatFit({graphs * bytes, 0}, available, 1, what,
                   neighbourCause(edges, points.count(), distance), log);
}

// The workers of a sweep over the neighbour distances `distances` of `points`: every step's
// worker holds `perStep` graphs of its distance's neighbour graph size, and `kept` says whether
// the neighbour graphs of every distance are kept for the whole sweep.
int sweepWorkers(const MapPoints& points, const std::vector<float>& distances, bool kept,
                 std::uint64_t perStep, std::uint64_t available, const std::string& what,
                 const Log& log) {
    MemoryNeed need;
    std::int64_t largest = 0;
    float largestDistance = distances.empty() ? 0.0f : distances.front();
    for (const float d : distances) {
        const std::int64_t edges = graph::countNeighbourEdges(points.coords, points.count(), d);
        const std::uint64_t bytes = graph::neighbourGraphBytes(edges, points.count());
        need.shared += kept ? bytes : 0;
        need.perWorker = std::max(need.perWorker, perStep * bytes);
        if (edges >= largest) {
            largest = edges;
            largestDistance = d;
        }
    }
    return workersThatFit(need, available, omp_get_max_threads(), what,
                          neighbourCause(largest, points.count(), largestDistance), log);
}

LoopLimits loopLimitsOf(const Options& o) {
    return {o.variance, o.intervar, o.minArrows, o.coreSep};
}

// The loop search of the run: the full sweep, or a single search with the run's settings.
// Returns the graphs it leaves for the graph files.
std::optional<SingleMapDetector::SearchGraphs> findLoops(SingleMapDetector& detector,
                                                         const MapPoints& reduced, const Options& o,
                                                         const Parameters& p,
                                                         std::uint64_t available, const Log& log) {
    if (o.quick) {
        checkGraphMemory(reduced, o.distance, 3, available, "the graphs of the loop search", log);
        return detector.findLoopsSingle(p, {o.distance, o.jump, o.cvmin, o.cvmax});
    }
    // Every distance's neighbour graph stays for the sweep; a step builds two activation graphs.
    const int workers = sweepWorkers(
        reduced, SingleMapDetector::sweepDistances(p.minDistance, p.maxDistance, p.deltaDistance),
        true, 2, available, "the graphs of the loop sweep", log);
    return detector.findLoopsAll(p, workers);
}

void writeResults(const RunContext& run, const Options& o, const PreparedMap& prepared,
                  const MapPoints& mesh, const Sources& sources, const WeightedGraphs& graphs) {
    const int n = prepared.reduced.count();
    writeScarFile(run, n, mesh.coords, prepared.meshTimes);
    writeResultLoops(run, 0, sources.loops);
    writeResultFocal(run, 0, prepared.reduced.coords, n, sources.focals);
    run.log.debug("end of focal");
    writePointFile(run, prepared.reduced);
    if (o.graph) {
        writeGraphFiles(run, 0, graphs.weighted, graphs.neighbours);
    }
}

DisplayFields displayFields(const PreparedMap& prepared, const Graph& weighted,
                            const Sources& sources, int period) {
    const MapPoints& reduced = prepared.reduced;
    Wavefront front(reduced.count(), prepared.timedMesh.count(), period);
    front.init(prepared.timedMesh.coords, reduced.times);
    front.mapToMesh(reduced.coords);
    DisplayFields fields{front.createLoopband(sources.loops, prepared.parameters), {}};
    fields.wavefront = front.createWavefront(weighted, sources.loops, prepared.parameters);
    return fields;
}

void writeDisplayFields(const RunContext& run, const PreparedMap& prepared,
                        const DisplayFields& fields) {
    const int n = prepared.reduced.count();
    const Array2D<float>& mesh = prepared.timedMesh.coords;
    writeFieldFile(run, case_files::loopbandField, 0, n, mesh, fields.loopband);
    writeFieldFile(run, case_files::frontField, 0, n, mesh, fields.wavefront);
    writeSpeedFile(run, 0, n, mesh, fields.wavefront);
    writeRocFile(run, 0, n, mesh, fields.wavefront);
    writeMeshFile(run, n, mesh, fields.wavefront);
}

} // namespace

Parameters runSingleMap(const Options& o, const RunContext& run, StageObserver* observer) {
    const Log& log = run.log;
    log.info("Processing...");
    warnSweepSetsSearchOptions(o, log);
    log.stage("Reading input");
    const Parameters initial = withGenericBands(Parameters{}, o.pointCount, log);

    // The map: read it, thin it in space and time, and continue with the thinned points.
    const MapPoints map = inStage(observer, "reading", [&] { return readMap(o, run); });
    const MapPoints thinned = inStage(observer, "reduction", [&] {
        return thinMap(map, initial.sphericalTime, initial.sphericalDistance);
    });
    const Parameters forThinned = withGenericBands(initial, thinned.count(), log);

    const float distance = frontDistance(o, forThinned);
    // The graphs grow with the pairs of neighbours: before each stage that builds them, the
    // pairs are counted and the stage runs only if its graphs fit (on fewer workers if need be).
    const std::uint64_t available = availableMemory(o.maxMemoryMB);
    // The neighbour graph, the two weighted graphs and their merge.
    checkGraphMemory(thinned, distance, 4, available, "the neighbour and weighted graphs", log);
    log.stage("Calculating neighbours with distance %%i", truncToInt(distance));
    const WeightedGraphs graphs = inStage(observer, "graphs", [&] {
        WeightedGraphs g{graph::createNeighboursGraph(thinned.coords, thinned.times.data(),
                                                      thinned.count(), distance),
                         Graph(0)};
        log.stage("Creating graph");
        g.weighted = graph::createWeightedFrontGraph(g.neighbours, 0, thinned.count(), o.period,
                                                     forThinned, log);
        g.weighted.trimEdges(10);
        return g;
    });

    log.stage("Read mesh file");
    const MapPoints mesh = inStage(observer, "reading", [&] { return readMesh(o, run); });
    // The mesh triangles of the fields stage, read before any result is written.
    const std::optional<std::vector<MeshTriangle>> triangles =
        o.fields
            ? inStage(observer, "reading", [&] { return readMeshTriangles(run, mesh.count()); })
            : std::nullopt;
    log.debug("First front: %%i %%i", thinned.count(), mesh.count());

    log.stage("Create front");
    const PreparedMap prepared = inStage(observer, "base front", [&] {
        return prepareMap(thinned, mesh, graphs.weighted, o.period, forThinned, o.mappingSystem,
                          log);
    });
    const Parameters& p = prepared.parameters;
    log.debug("Aop new: %%i, reduced: %%i", prepared.timedMesh.count(), prepared.reduced.count());
    log.text(settingsTable(o));

    SingleMapDetector detector(o.period, prepared.reduced, loopLimitsOf(o), log);
    log.stage("Find loops");
    log.text(std::string("Quick calculation: ") + (o.quick ? "1" : "0") + "\n");
    const std::optional<SingleMapDetector::SearchGraphs> searchGraphs =
        inStage(observer, "loop sweep",
                [&] { return findLoops(detector, prepared.reduced, o, p, available, log); });
    // A full sweep always leaves its graphs in the graph files, a single search only when asked.
    if (searchGraphs && (!o.quick || o.graph)) {
        inStage(observer, "writing", [&] {
            writeGraphFiles(run, 0, searchGraphs->activation, searchGraphs->neighbours);
        });
    }
    log.stage("Find focal sources");
    if (o.focal) {
        // A step builds its neighbour graph and two activation graphs.
        const int workers =
            sweepWorkers(prepared.reduced,
                         SingleMapDetector::sweepDistances(p.minFocalDistance, p.maxFocalDistance,
                                                           p.deltaDistance),
                         false, 3, available, "the graphs of the focal sweep", log);
        inStage(observer, "focal sweep", [&] { detector.findFocals(p, o.shift, workers); });
    }
    const Sources sources{detector.getLoops(), detector.getFocals()};
    if (run.summary != nullptr) {
        run.summary->setInput(map.count(), prepared.reduced.count(), mesh.count());
        // Every loop of a single map goes round in the cycle length it was scored with.
        const std::vector<float> cycles(sources.loops.size(), static_cast<float>(o.period));
        run.summary->addTime(0, sources.loops, sources.focals, prepared.reduced.coords,
                             meshVerticesOf(prepared.reduced, mesh), cycles);
    }

    log.stage("Write output to files");
    inStage(observer, "writing", [&] { writeResults(run, o, prepared, mesh, sources, graphs); });
    log.debug("Second front: %%i, %%i", prepared.reduced.count(), prepared.timedMesh.count());

    // The display fields: a second graph on the reduced points and the fronts on the timed mesh.
    log.stage("Write visualization to files");
    const WeightedGraphs reducedGraphs = inStage(observer, "graphs", [&] {
        checkGraphMemory(prepared.reduced, frontDistance(o, p), 4, available,
                         "the neighbour and weighted graphs", log);
        return weightedGraphs(prepared.reduced, frontDistance(o, p), o, p, log);
    });
    const DisplayFields fields = inStage(observer, "wavefront", [&] {
        return displayFields(prepared, reducedGraphs.weighted, sources, o.period);
    });
    inStage(observer, "writing", [&] { writeDisplayFields(run, prepared, fields); });
    if (o.fields) {
        // A stage that does not fit is left out before it allocates: the files of the searches
        // are complete without it.
        const std::uint64_t need = fieldsStageBytes(mesh.count(), map.count());
        if (need > available) {
            log.warning(
                "The fields stage would need about %%s, more than the %%s of memory the run "
                "may use (--max-memory, or what the machine has available): it is left "
                "out, as with --fields 0",
                memoryText(need), memoryText(available));
        } else {
            runFieldsStage(run, 0,
                           {map, mesh.coords, triangles, o.period, prepared.reduced, sources.loops,
                            sources.focals},
                           o.fieldSettings, observer);
        }
    }
    return p;
}
