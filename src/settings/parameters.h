#pragma once

// The tuning constants of one analysis: distance limits of the neighbour graphs, the velocity
// windows and time jumps of the loop sweep, the focal-search ranges and the front constants.
// A few distance fields are banded: re-chosen from the current point count by `preprocess`
// (the generic rule) and by `calculation` (the rule of the mapping system of the run).
class Parameters {
public:
    explicit Parameters(int mode);

    // Re-chooses the banded distances for `aop` points by the generic rule.
    void preprocess(int aop);
    // Re-chooses the banded fields by the rule of the mapping system: 1 CARTO, 2 RHYTHMIA; any
    // other mode changes nothing.
    void calculation(int aop, int mode);

    int arrayLength = 1;
    int pointsThreshold = 3500;
    int minFocalThreshold = 15;
    int maxFocalThreshold = 50;
    int deltaFocalThreshold = 5;
    float scarSphere = 6.0f;
    // Set by `preprocess` before any reader sees them.
    float sphericalTime = 7.0f;
    float sphericalDistance = 7.0f;
    float variance = 0.3f;
    float varianceDiff = 50.0f;
    float intervar = 0.3f;
    float range = 0.8f;
    float maxJump = 60.0f;
    float minJump = 60.0f;
    float deltaJump = 10.0f;
    float maxDistance = 8.0f;
    float minDistance = 8.0f;
    float deltaDistance = 1.0f;
    float coreSep = 10.0f;
    int minSize = 8;
    int maxSize = 40;
    float frontcvmin = 0.3f;
    float frontcvmax = 1.25f;
    float frontJump = 40.0f;
    float frontDistance = 8.0f;
    float frontPadDistance = 10.0f;
    float coneLength = 7.5f;
    float coneWidth = 1.0f;
    int cvminIterations = 5;
    int cvmaxIterations = 3;
    int cvminIterationsWave = 5;
    int cvmaxIterationsWave = 3;
    int mergeWeight = 4;
    float focalcvmin = 0.2f;
    float focalcvmax = 2.0f;
    float focalJump = 40.0f;
    float maxFocalDistance = 8.0f;
    float minFocalDistance = 8.0f;
    float rocDistance = 8.0f;
    float rocProduct = -0.2f;
    float rocEnd = 3.5f;
    float bandwidth = 3.0f;
    float maxDeltaT = 150.0f;
    float cvmins[6] = {0.5f, 0.4f, 0.3f, 0.2f, 0.15f, 0.125f};
    float cvmaxs[4] = {1.0f, 1.5f, 2.0f, 2.5f};
    float cvminsWave[6] = {0.5f, 0.4f, 0.3f, 0.2f, 0.125f, 0.08f};
    float cvmaxsWave[4] = {1.0f, 1.25f, 1.5f, 2.0f};

private:
    void calculationCARTO(int aop);
    void calculationRHYTHMIA(int aop);
};
