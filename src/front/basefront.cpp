#include "front/basefront.h"

#include "core/spatialGrid.h"
#include "log/log.h"

#include <cmath>

namespace {

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

} // namespace

Basefront::Basefront(int aopCount, int meshCount, int cycleLength)
    : Front(aopCount, meshCount, cycleLength) {}

void Basefront::mapScarToMesh(const Array2D<float>& measuredCoord, float scarSphere) {
    for (int i = 0; i < aop; ++i) {
        const int key = carToMesh[at(i)];
        if (key >= 0) {
            atMesh[at(key)] = atCar[at(i)];
        }
    }
    for (int i = 0; i < aop; ++i) {
        if (!std::isnan(atCar[at(i)])) {
            continue;
        }
        visitMeshPointsWithin(measuredCoord[i], scarSphere, false, [this](int key) {
            atMesh[at(key)] = std::nanf("");
            return true;
        });
    }
}

void Basefront::fillFromGraph(const Graph& wg) {
    clearEdges();
    const int count = std::min(aop, wg.getSize());
    for (int i = 0; i < count; ++i) {
        for (const Graph::Edge& edge : wg.edgeRow(i)) {
            if (edge.weight == 1 && edge.target < aop) {
                addEdge(i, edge.target, variance);
            }
        }
    }
}

void Basefront::preprocess(const Graph& wg, Parameters& p, int mode) {
    fillFromGraph(wg);
    padAT();
    fillMesh(p.frontPadDistance);
    cleanMesh();
    p.calculation(aopNew, mode);
    reduce(p.sphericalTime, p.sphericalDistance);
    p.calculation(aopReduced, mode);
}

void Basefront::cleanMesh() {
    int count = 0;
    for (const float t : atMesh) {
        if (!std::isnan(t) && t >= 0.0f) {
            ++count;
        }
    }
    DEBUG("Valid AT count: %%i", count);
    if (count == 0) {
        WARNING("No mesh point received an activation time: the point sets of the analysis are "
                "empty");
    }
    atNew = createArrayFloat(count, -1000.0f);
    coordNew = create2dArrayFloat(count, 3, -1000.0f);
    int next = 0;
    for (int i = 0; i < aopMesh; ++i) {
        const float t = atMesh[at(i)];
        if (std::isnan(t) || !(t >= 0.0f)) {
            continue;
        }
        atNew[at(next)] = t;
        for (int k = 0; k < 3; ++k) {
            coordNew[next][k] = (*coord)[i][k];
        }
        ++next;
    }
    aopNew = count;
}

void Basefront::reduce(float time, float distance) {
    std::vector<int> keys = createArrayInt(aopNew, 0);
    aopReduced = reduceSpherical(keys, time, distance);
    DEBUG("Reduced aop: %%i", aopReduced);
    atReduced = createArrayFloat(aopReduced, -1.0f);
    coordReduced = create2dArrayFloat(aopReduced, 3, -1000.0f);
    int next = 0;
    for (int i = 0; i < aopNew; ++i) {
        if (keys[at(i)] != 1) {
            continue;
        }
        atReduced[at(next)] = atNew[at(i)];
        for (int k = 0; k < 3; ++k) {
            coordReduced[next][k] = coordNew[i][k];
        }
        ++next;
    }
}

int Basefront::reduceSpherical(std::span<int> keys, float sphericalTime,
                               float sphericalDistance) const {
    if (aopNew == 0) {
        return 0;
    }
    keys[0] = 1;
    int count = 1;
    // Only the existence of a close kept point matters, so the order of the candidates does not.
    const SpatialGrid index(coordNew, aopNew, sphericalDistance);
    for (int i = 1; i < aopNew; ++i) {
        const bool dropped =
            !index.visitWithinRadius(coordNew[i], sphericalDistance, false, [&](int j) {
                return !(j < i && keys[at(j)] == 1 &&
                         std::fabs(atNew[at(j)] - atNew[at(i)]) < sphericalTime);
            });
        if (!dropped) {
            keys[at(i)] = 1;
            ++count;
        }
    }
    return count;
}
