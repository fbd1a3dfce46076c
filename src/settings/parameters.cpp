#include "settings/parameters.h"

#include "log/log.h"

namespace {

// The point-count thresholds of every band rule, tested in this order; every threshold above
// the count overwrites its row, so the row of the smallest such threshold wins.
constexpr int bandThresholds[7] = {2000, 1500, 1250, 1000, 800, 500, 300};

struct DistanceRow {
    float maxDistance;
    float frontDistance;
    float maxFocalDistance;
};

constexpr DistanceRow preprocessRows[7] = {
    {10, 8, 10}, {12, 10, 11}, {14, 12, 12}, {16, 14, 13}, {18, 16, 14}, {20, 18, 15}, {24, 22, 16},
};

constexpr DistanceRow cartoRows[7] = {
    {8, 8, 8}, {10, 10, 9}, {11, 11, 10}, {12, 12, 12}, {14, 14, 14}, {16, 16, 15}, {18, 18, 16},
};

constexpr float rhythmiaMaxDistance[7] = {8, 10, 12, 14, 16, 18, 20};

void applyDistanceBands(const DistanceRow (&rows)[7], int aop, Parameters& p) {
    for (int band = 0; band < 7; ++band) {
        if (aop < bandThresholds[band]) {
            p.maxDistance = rows[band].maxDistance;
            p.frontDistance = rows[band].frontDistance;
            p.maxFocalDistance = rows[band].maxFocalDistance;
        }
    }
}

} // namespace

Parameters::Parameters(int /*mode*/) {}

void Parameters::preprocess(int aop) {
    DEBUG("Updating regular parameters for preprocessing");
    applyDistanceBands(preprocessRows, aop, *this);
    minDistance = 8;
    minFocalDistance = 8;
    sphericalTime = 7;
    sphericalDistance = 7;
}

void Parameters::calculation(int aop, int mode) {
    if (mode == 1) {
        calculationCARTO(aop);
    } else if (mode == 2) {
        calculationRHYTHMIA(aop);
    }
}

void Parameters::calculationCARTO(int aop) {
    DEBUG("Updating CARTO parameters for calculation");
    applyDistanceBands(cartoRows, aop, *this);
    minDistance = 8;
    minFocalDistance = 8;
    sphericalTime = 10;
    sphericalDistance = 10;
}

void Parameters::calculationRHYTHMIA(int aop) {
    DEBUG("Updating RHYTHMIA parameters for calculation");
    for (int band = 0; band < 7; ++band) {
        if (aop < bandThresholds[band]) {
            maxDistance = rhythmiaMaxDistance[band];
        }
    }
    frontDistance = maxDistance;
    maxFocalDistance = maxDistance;
    minDistance = maxDistance - 2;
    minFocalDistance = 8;
    sphericalTime = 8;
    sphericalDistance = 8;
    varianceDiff = 50;
    cvminIterations = 6;
    cvmaxIterations = 4;
}
