#include "settings/parameters.h"

namespace {

// The point-count thresholds of every band rule, tested in this order; every threshold above
// the count overwrites its row, so the row of the smallest such threshold wins.
constexpr int bandThresholds[7] = {2000, 1500, 1250, 1000, 800, 500, 300};

struct DistanceRow {
    float maxDistance;
    float frontDistance;
    float maxFocalDistance;
};

constexpr DistanceRow genericRows[7] = {
    {10, 8, 10}, {12, 10, 11}, {14, 12, 12}, {16, 14, 13}, {18, 16, 14}, {20, 18, 15}, {24, 22, 16},
};

constexpr DistanceRow cartoRows[7] = {
    {8, 8, 8}, {10, 10, 9}, {11, 11, 10}, {12, 12, 12}, {14, 14, 14}, {16, 16, 15}, {18, 18, 16},
};

constexpr float rhythmiaMaxDistance[7] = {8, 10, 12, 14, 16, 18, 20};

void applyDistanceBands(const DistanceRow (&rows)[7], int pointCount, Parameters& p) {
    for (int band = 0; band < 7; ++band) {
        if (pointCount < bandThresholds[band]) {
            p.maxDistance = rows[band].maxDistance;
            p.frontDistance = rows[band].frontDistance;
            p.maxFocalDistance = rows[band].maxFocalDistance;
        }
    }
}

// The bands of `rows` for `pointCount`, the lowest sweep distances, and the limits of thinning.
Parameters withBands(Parameters p, const DistanceRow (&rows)[7], int pointCount, float spacing) {
    applyDistanceBands(rows, pointCount, p);
    p.minDistance = 8;
    p.minFocalDistance = 8;
    p.sphericalTime = spacing;
    p.sphericalDistance = spacing;
    return p;
}

Parameters rhythmiaBands(Parameters p, int pointCount) {
    for (int band = 0; band < 7; ++band) {
        if (pointCount < bandThresholds[band]) {
            p.maxDistance = rhythmiaMaxDistance[band];
        }
    }
    p.frontDistance = p.maxDistance;
    p.maxFocalDistance = p.maxDistance;
    p.minDistance = p.maxDistance - 2;
    p.minFocalDistance = 8;
    p.sphericalTime = 8;
    p.sphericalDistance = 8;
    p.cvminIterations = 6;
    p.cvmaxIterations = 4;
    return p;
}

} // namespace

Parameters withGenericBands(const Parameters& p, int pointCount, const Log& log) {
    log.debug("Updating regular parameters for preprocessing");
    return withBands(p, genericRows, pointCount, 7);
}

Parameters withMappingSystemBands(const Parameters& p, int pointCount, int mode, const Log& log) {
    if (mode == 1) {
        log.debug("Updating CARTO parameters for calculation");
        return withBands(p, cartoRows, pointCount, 10);
    }
    if (mode == 2) {
        log.debug("Updating RHYTHMIA parameters for calculation");
        return rhythmiaBands(p, pointCount);
    }
    return p;
}
