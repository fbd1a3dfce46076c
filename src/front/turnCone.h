#pragma once

#include "core/geometry.h"
#include "core/lanes.h"

#include <array>
#include <cstddef>

// The ROC cone of a mesh point: the points ahead of it along the first axis of its local frame
// (the propagation direction), nearer than rocConeLength (15 mm, a short way ahead of the front)
// along that axis, and less than rocConeWidth times as far off the axis as along it, i.e. within
// atan(1.5), about 56 degrees, of the axis.
inline constexpr float rocConeLength = 15.0f;
inline constexpr float rocConeWidth = 1.5f;
// The width is tested on squares, free of roots: along^2 > across1^2 / 2.25 + across2^2 / 2.25
// (the exact test, which adds the second quotient first). 1.5 squared is exactly 2.25 in float.
inline constexpr float rocConeWidthSquared = rocConeWidth * rocConeWidth;
// 1 / 2.25, so that the estimate of that bound takes one product where the exact test takes two
// quotients: (across1^2 + across2^2) * (1 / 2.25).
inline constexpr float rocConeInverseWidthSquared = 1.0f / rocConeWidthSquared;
// The estimate and the exact bound each lie within 3 float roundings (2^-24 each, under 2e-7 in
// all) of the real value, and so within 4e-7 of each other: an along^2 more than a hundred
// thousandth above (below) the estimate lies above (below) the exact bound, whatever the
// roundings, the product by the factor included.
inline constexpr float rocConeClearlyInside = 1.00001f;
inline constexpr float rocConeClearlyOutside = 0.99999f;
// Those relative errors hold only while no step leaves the normal floats: the estimate decides
// only between these two limits, far from underflow (1e-38), where roundings lose relative
// precision, and from overflow (3e38), where the sum of the two squares can become infinite
// while the sum of the two quotients does not. A quotient below 1e-38 (one square tiny beside
// the other) errs by at most 1e-45, nothing beside an estimate of 1e-30. Outside the limits the
// quotients decide.
inline constexpr float rocConeEstimateLow = 1e-30f;
inline constexpr float rocConeEstimateHigh = 1e30f;

// --- The steps of the test, the same for one float or four lanes (T = float or Lanes4) -------

// Row `row` of the frame times the offset, summed as vectorProduct sums it: ((0 + r0 o0) + r1 o1)
// + r2 o2.
template <typename T, typename Row>
T rocConeCoordinate(const Row& row, T ox, T oy, T oz) {
    return ((0.0f + row[0] * ox) + row[1] * oy) + row[2] * oz;
}
// Ahead and within the length: the coordinate along the axis strictly between 0 and the length.
// Not-a-number is never ahead.
template <typename T>
auto rocConeAhead(T along) {
    return (along < rocConeLength) & (along > 0.0f);
}
// The width test through the estimate: `inside` where the point is surely within the width,
// `outside` where it surely is not; neither where the exact test must decide.
template <typename T>
auto rocConeWidthScreen(T along, T across1, T across2) {
    const T alongSquared = along * along;
    const T estimate = (across2 * across2 + across1 * across1) * rocConeInverseWidthSquared;
    const auto estimated = (estimate >= rocConeEstimateLow) & (estimate <= rocConeEstimateHigh);
    struct Screen {
        decltype(estimated) inside;
        decltype(estimated) outside;
    };
    return Screen{estimated & (alongSquared > estimate * rocConeClearlyInside),
                  estimated & (alongSquared < estimate * rocConeClearlyOutside)};
}
// The exact width test.
inline bool rocConeWithinWidth(float along, float across1, float across2) {
    const float across1Squared = across1 * across1;
    const float across2Squared = across2 * across2;
    return along * along >
           across2Squared / rocConeWidthSquared + across1Squared / rocConeWidthSquared;
}

// The ROC cone test: true when `pj` lies in the cone ahead of `pi` in the local frame
// `rotation` (rows: the axis, then the two directions across).
inline bool inConeAhead(const float* pi, const float* pj, const Mat3& rotation) {
    const float ox = pj[0] - pi[0];
    const float oy = pj[1] - pi[1];
    const float oz = pj[2] - pi[2];
    // The axial coordinate first: most points fail on it.
    const float along = rocConeCoordinate(rotation[0], ox, oy, oz);
    if (!rocConeAhead(along)) {
        return false;
    }
    const float across1 = rocConeCoordinate(rotation[1], ox, oy, oz);
    const float across2 = rocConeCoordinate(rotation[2], ox, oy, oz);
    const auto screen = rocConeWidthScreen(along, across1, across2);
    if (screen.inside) {
        return true;
    }
    if (screen.outside) {
        return false;
    }
    return rocConeWithinWidth(along, across1, across2);
}

// --- Four offsets at once ----------------------------------------------------------------------

// A local frame with every entry in all four lanes.
struct RocConeFrame4 {
    explicit RocConeFrame4(const Mat3& rotation) {
        for (std::size_t r = 0; r < 3; ++r) {
            for (std::size_t c = 0; c < 3; ++c) {
                rows[r][c] = broadcast(rotation[r][c]);
            }
        }
    }
    std::array<std::array<Lanes4, 3>, 3> rows;
};

// The cone test of four offsets pj - pi, the lane by lane operations of inConeAhead without its
// exact width test: `yes` and `no` hold the lanes where inConeAhead surely answers so, and the
// others are undecided: only inConeAhead can tell.
struct RocConeMasks {
    Mask4 yes;
    Mask4 no;

    Mask4 undecided() const { return ~(yes | no); }
};
// Returns false, every lane a no, when no lane lies ahead within the cone's length: the caller
// may skip the rest of its tests. Otherwise returns true.
inline bool screenConeAhead(const RocConeFrame4& frame, Lanes4 ox, Lanes4 oy, Lanes4 oz,
                            RocConeMasks& masks) {
    const Lanes4 along = rocConeCoordinate(frame.rows[0], ox, oy, oz);
    const Mask4 ahead = rocConeAhead(along);
    if (!anyLane(ahead)) {
        masks = {Mask4{0, 0, 0, 0}, Mask4{-1, -1, -1, -1}};
        return false;
    }
    const Lanes4 across1 = rocConeCoordinate(frame.rows[1], ox, oy, oz);
    const Lanes4 across2 = rocConeCoordinate(frame.rows[2], ox, oy, oz);
    const auto screen = rocConeWidthScreen(along, across1, across2);
    masks = {ahead & screen.inside, ~ahead | screen.outside};
    return true;
}
