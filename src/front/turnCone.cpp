#include "front/turnCone.h"

float inConeROC(const float* pi, const float* pj, const float* di, const float* dj,
                const Mat3& rotation) {
    return inConeAhead(pi, pj, rotation) ? getAngle(di, dj) : 0.0f;
}
