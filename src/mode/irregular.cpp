#include "mode/irregular.h"

#include "IO/reader.h"
#include "IO/writer.h"
#include "front/wavefront.h"
#include "graph/graph.h"
#include "graph/graphFactory.h"
#include "logging/logging.h"
#include "source/sourceFactoryIrr.h"
#include "util/definitions.h"
#include "util/error.h"

#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The speed and mesh files carry no window start in their names, so every window with fronts
// writes the same two paths. Each keeps the content of the window with the largest start that
// wrote it, whatever the order in which the workers finish: the gate decides and writes under one
// lock.
class LatestWindowFile {
public:
    template <typename Write>
    void writeIfLatest(int t, Write write) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (static_cast<std::int64_t>(t) >= latest_) {
            latest_ = t;
            write();
        }
    }

private:
    std::mutex mutex_;
    std::int64_t latest_ = INT64_MIN;
};

struct Shared {
    const Options& o;
    const Parameters& p;
    const NodeListIrr& input;
    const NodeListIrr& mesh;
    const Graph& nb;
    int count;
    LatestWindowFile& speedFile;
    LatestWindowFile& meshFile;
};

// One window: its activations, graph, loops, focal sources, files and, with fronts, its fields.
void analyseWindow(int t, const Shared& s) {
    const Options& o = s.o;
    KAVROLOG("Running calculation for time: %%i", t);
    const Array2D<float> ats = selectAT(s.input.getLats(), t, o);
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
    loopfront.mapToMesh(s.input.getCoords());
    loopfront.createLoopbandIrr(sofa.getLoopRecords(), sofa.getMinVar(), s.p, ats);
    writeFront("loopband", loopfront, o, t);
    loopfront.createWavefrontIrr(graphT, sofa.getLoopRecords(), sofa.getMinVar(), s.p, ats);
    writeFront("front", loopfront, o, t);
    s.speedFile.writeIfLatest(t, [&] { writeSpeed(loopfront, o); });
    writeROC(o.root, t, o.aop, loopfront);
    s.meshFile.writeIfLatest(t, [&] { writeMeshFile(o.root, loopfront); });
}

} // namespace

void processIrr(Options& o, Parameters& p) {
    INFO("Processing Irregular...");
    KAVROLOG("Reading input");
    const std::string seriesPath = o.root + "/input/" + o.latfile;
    int parsed = 0;
    const NodeListIrr input = inputToListIrr(seriesPath, o.aop, &parsed);
    if (parsed < 1) {
        throw RunError("No point could be read from the series file " + seriesPath, exitData);
    }
    p.preprocess(o.aop);

    // Without fronts the point file under its standard name serves as the mesh.
    const std::string meshPath =
        o.root + (o.front ? "/input/LAT_mesh_p" : "/input/LAT_p") + std::to_string(o.aop) + ".txt";
    const int count = countLines(meshPath);
    const NodeListIrr mesh = inputToListIrr(meshPath, count);

    KAVROLOG("Calculating neighbours");
    const Graph nb =
        graph::createNeighboursGraph(input.getCoords(), input.getLats(), o.aop, o.maxDist);
    copyFile(o.root, "LAT_p" + std::to_string(o.aop) + ".txt");
    copyFile(o.root, "LAT_mesh_p" + std::to_string(o.aop) + ".txt");

    // Every multiple of the step from start up to and including end.
    const std::int64_t windows =
        (static_cast<std::int64_t>(o.end) - o.start + o.step) / static_cast<std::int64_t>(o.step);
    LatestWindowFile speedFile;
    LatestWindowFile meshFile;
    const Shared shared{o, p, input, mesh, nb, count, speedFile, meshFile};
    // Contiguous blocks of windows per worker, each worker in increasing time.
#pragma omp parallel for schedule(static)
    for (std::int64_t k = 0; k < windows; ++k) {
        analyseWindow(static_cast<int>(o.start + k * o.step), shared);
    }
}
