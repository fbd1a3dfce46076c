#include "front/basefront.h"

#include "core/pointThinning.h"

#include <cmath>

namespace {

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

} // namespace

Basefront::Basefront(int measuredPoints, int meshPoints, int cycleLength)
    : Front(measuredPoints, meshPoints, cycleLength) {}

void Basefront::mapScarToMesh(const Array2D<float>& measuredCoord, float scarSphere) {
    for (int i = 0; i < measuredCount; ++i) {
        const int key = measuredToMesh[at(i)];
        if (key >= 0) {
            meshTimes[at(key)] = measuredTimes[at(i)];
        }
    }
    for (int i = 0; i < measuredCount; ++i) {
        if (!std::isnan(measuredTimes[at(i)])) {
            continue;
        }
        visitMeshPointsWithin(measuredCoord[i], scarSphere, false, [this](int key) {
            meshTimes[at(key)] = std::nanf("");
            return true;
        });
    }
}

void Basefront::fillFromGraph(const Graph& wg) {
    clearEdges();
    const int count = std::min(measuredCount, wg.getSize());
    for (int i = 0; i < count; ++i) {
        for (const Graph::Edge& edge : wg.edgeRow(i)) {
            if (edge.weight == 1 && edge.target < measuredCount) {
                addEdge(i, edge.target, defaultWeight);
            }
        }
    }
}

MapPoints timedMeshPoints(const Array2D<float>& mesh, std::span<const float> times) {
    std::vector<char> timed(times.size());
    for (std::size_t i = 0; i < timed.size(); ++i) {
        timed[i] = !std::isnan(times[i]) && times[i] >= 0.0f ? 1 : 0;
    }
    return selectPoints(MapPoints{mesh, std::vector<float>(times.begin(), times.end())}, timed);
}

PreparedMap prepareMap(const MapPoints& measured, const MapPoints& mesh, const Graph& wg,
                       int period, const Parameters& p, int mode, const Log& log) {
    Basefront front(measured.count(), mesh.count(), period);
    front.init(mesh.coords, measured.times);
    front.mapToMesh(measured.coords);
    front.mapScarToMesh(measured.coords, p.scarSphere);
    front.fillFromGraph(wg);
    front.padAT();
    front.fillMesh(p.frontPadDistance);

    PreparedMap prepared;
    const std::span<const float> times = front.getMeshTimes();
    prepared.meshTimes.assign(times.begin(), times.end());
    prepared.timedMesh = timedMeshPoints(mesh.coords, prepared.meshTimes);
    log.debug("Valid AT count: %%i", prepared.timedMesh.count());
    if (prepared.timedMesh.count() == 0) {
        log.warning("No mesh point received an activation time: the point sets of the analysis "
                    "are empty");
    }
    const Parameters forTimedMesh =
        withMappingSystemBands(p, prepared.timedMesh.count(), mode, log);
    prepared.reduced =
        selectPoints(prepared.timedMesh,
                     thinInIndexOrder(prepared.timedMesh.coords, prepared.timedMesh.times,
                                      forTimedMesh.sphericalTime, forTimedMesh.sphericalDistance));
    log.debug("Reduced aop: %%i", prepared.reduced.count());
    prepared.parameters = withMappingSystemBands(forTimedMesh, prepared.reduced.count(), mode, log);
    return prepared;
}
