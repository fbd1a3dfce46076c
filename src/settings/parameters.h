#pragma once

#include "log/log.h"

// The tuning constants of one analysis: the distance limits of the neighbour graphs, the
// velocity windows and time jumps of the loop sweep, the focal-search ranges and the constants
// of the mesh fields. Lengths in mm, times in ms, velocities in mm/ms.
//
// A value, never changed in place: a few distance fields are banded, chosen again from the point
// count at certain stages of a run (withGenericBands, withMappingSystemBands), and each choice
// is a new value that the stages after it are handed.
struct Parameters {
    // Focal sweep: slice counts of the cycle.
    int minFocalThreshold = 15;
    int maxFocalThreshold = 50;
    int deltaFocalThreshold = 5;
    // Mesh points within this distance of a measured point without activation are scar.
    float scarSphere = 6.0f;
    // Thinning: a point is dropped near a kept one closer than both limits.
    float sphericalTime = 7.0f;
    float sphericalDistance = 7.0f;
    // Loop sweep: time jumps between the two merged graphs and neighbour distances.
    float maxJump = 60.0f;
    float minJump = 60.0f;
    float deltaJump = 10.0f;
    float maxDistance = 8.0f;
    float minDistance = 8.0f;
    float deltaDistance = 1.0f;
    // Neighbour distance of the graphs that the fronts are built from.
    float frontDistance = 8.0f;
    // Reach of the mesh fields' filling and direction sums.
    float frontPadDistance = 10.0f;
    // Loop sweep: how many of the lower and upper velocity limits below are tried.
    int cvminIterations = 5;
    int cvmaxIterations = 3;
    // Weighted graphs: how many of the lower and upper velocity limits below are counted.
    int cvminIterationsWave = 5;
    int cvmaxIterationsWave = 3;
    // A merged weighted edge needs a weight above this.
    int mergeWeight = 4;
    // Focal sweep: velocity window, time jump and neighbour distances.
    float focalcvmin = 0.2f;
    float focalcvmax = 2.0f;
    float focalJump = 40.0f;
    float maxFocalDistance = 8.0f;
    float minFocalDistance = 8.0f;
    // Longest delay of an activation edge.
    float maxDeltaT = 150.0f;
    float cvmins[6] = {0.5f, 0.4f, 0.3f, 0.2f, 0.15f, 0.125f};
    float cvmaxs[4] = {1.0f, 1.5f, 2.0f, 2.5f};
    float cvminsWave[6] = {0.5f, 0.4f, 0.3f, 0.2f, 0.125f, 0.08f};
    float cvmaxsWave[4] = {1.0f, 1.25f, 1.5f, 2.0f};

    bool operator==(const Parameters&) const = default;
};

// `p` with the banded distances chosen for `pointCount` points by the generic rule. A count at
// or above the largest band threshold leaves the bands of `p` as they are. Logs the choice.
Parameters withGenericBands(const Parameters& p, int pointCount, const Log& log);

// `p` with the banded fields chosen for `pointCount` points by the rule of the mapping system
// `mode` (1 CARTO, 2 RHYTHMIA); any other mode gives `p` unchanged and logs nothing.
Parameters withMappingSystemBands(const Parameters& p, int pointCount, int mode, const Log& log);
