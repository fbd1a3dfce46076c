#include "pipeline/singleMap.h"

#include "core/error.h"
#include "core/numeric.h"
#include "detect/singleMapDetector.h"
#include "front/basefront.h"
#include "front/wavefront.h"
#include "graph/graph.h"
#include "graph/graphFactory.h"
#include "input/lineCount.h"
#include "input/pointFiles.h"
#include "log/log.h"
#include "output/writers.h"

#include <iostream>
#include <span>
#include <string>

namespace {

// A file from which the reader took no point leaves nothing to analyse.
void requirePoints(int parsed, const std::string& what, const std::string& path) {
    if (parsed < 1) {
        throw RunError("No point could be read from the " + what + " " + path, exitData);
    }
}

} // namespace

void processReg(Options& o, Parameters& p) {
    INFO("Processing...");
    KAVROLOG("Reading input");
    p.preprocess(o.aop);

    // The map: read it, thin it in space and time, and continue with the reduced count.
    const std::string mapPath = o.root + "/input/" + o.latfile;
    requirePointLines(mapPath, o.aop, "map file");
    const NodeListReg input = inputToListReg(mapPath, o.aop);
    const Graph reduced = graph::sphericalReduction(input, p.sphericalTime, p.sphericalDistance);
    o.setAop(reduced.getSize());
    p.preprocess(o.aop);

    float distance = o.quick ? o.maxDist : p.frontDistance;
    KAVROLOG("Calculating neighbours with distance %%i", truncToInt(distance));
    const Graph nb =
        graph::createNeighboursGraph(*reduced.getCoords(), reduced.getLat(), o.aop, distance);
    KAVROLOG("Creating graph");
    Graph wg = graph::createWeightedFrontGraph(nb, o, p);
    wg.trimEdges(10);

    // The mesh belongs to the amount of points as given.
    KAVROLOG("Read mesh file");
    const std::string meshPath =
        o.root + "/input/LAT_mesh_p" + std::to_string(o.defaultAop) + ".txt";
    const int count = countLines(meshPath);
    int parsed = 0;
    const NodeListReg mesh = inputToListReg(meshPath, count, &parsed);
    requirePoints(parsed, "mesh file", meshPath);
    DEBUG("First front: %%i %%i", o.aop, count);

    KAVROLOG("Create front");
    Basefront front(o.aop, count, o.period);
    front.init(mesh.getCoords(),
               std::span<const float>(reduced.getLat(), static_cast<std::size_t>(o.aop)));
    front.mapToMesh(*reduced.getCoords());
    front.mapScarToMesh(*reduced.getCoords(), p.scarSphere);
    front.preprocess(wg, p, o.mode);
    o.setAop(front.getAopReduced());
    DEBUG("Aop new: %%i, reduced: %%i", front.getAopNew(), front.getAopReduced());
    o.print();

    SourceFactoryReg sofa(o.period, front.getAopReduced(), front.getAtReduced(), o);
    KAVROLOG("Find loops");
    std::cout << "Quick calculation: " << o.quick << std::endl;
    if (o.quick) {
        sofa.findLoopsSingle(front, p, o);
    } else {
        sofa.findLoopsAll(front, p, o);
    }
    KAVROLOG("Find focal sources");
    if (o.focal) {
        sofa.findFocals(front, p, o.shift);
    }

    KAVROLOG("Write output to files");
    writeScarFile(o.root, o.aop, front);
    writeResultLoops(o.root, 0, sofa.getLoops());
    writeResultFocal(o.root, 0, front, sofa.getFocals());
    writeLatFile(o.root, front);
    if (o.graph) {
        writeGraph(o.root, wg, nb, 0);
    }
    DEBUG("Second front: %%i, %%i", front.getAopReduced(), front.getAopNew());

    // The display fields: a second graph on the reduced points and the wavefront on the new ones.
    KAVROLOG("Write visualization to files");
    distance = o.quick ? o.maxDist : p.frontDistance;
    const Graph nbFinal = graph::createNeighboursGraph(
        front.getCoordReduced(), front.getAtReduced(), front.getAopReduced(), distance);
    const Graph wgFinal = graph::createWeightedFrontGraph(nbFinal, o, p);
    Wavefront loopfront(front.getAopReduced(), front.getAopNew(), o.period);
    loopfront.init(front.getCoordNew(),
                   std::span<const float>(front.getAtReduced(),
                                          static_cast<std::size_t>(front.getAopReduced())));
    loopfront.mapToMesh(front.getCoordReduced());
    loopfront.createLoopband(sofa.getLoopRecords(), sofa.getMinVar(), p);
    writeFront("loopband", loopfront, o);
    loopfront.createWavefront(wgFinal, sofa.getLoopRecords(), sofa.getMinVar(), p);
    writeFront("front", loopfront, o);
    writeSpeed(loopfront, o);
    writeROC(o.root, 0, o.aop, loopfront);
    writeMeshFile(o.root, loopfront);
}
