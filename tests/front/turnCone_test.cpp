#include "core/geometry.h"
#include "core/lanes.h"
#include "front/turnCone.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(TurnCone, coneAheadIsShorterThan15AndLessThan1Point5TimesAsWideAsLong) {
    const Mat3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // The frame of a direction along y, as toMatrix builds it from (0, 1, 0), (0, 0, 1),
    // (1, 0, 0).
    const Mat3 alongY{{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}};
    const float pi0[] = {0, 0, 0};
    struct Case {
        std::string name;
        Vec3 pj;
        const Mat3& frame;
        bool inside;
    };
    const std::vector<Case> cases = {
        {"on the axis", {10, 0, 0}, identity, true},
        {"just short of 15", {std::nextafter(15.0f, 0.0f), 0, 0}, identity, true},
        {"15 ahead", {15, 0, 0}, identity, false},
        {"at the point", {0, 0, 0}, identity, false},
        {"behind", {-1, 0, 0}, identity, false},
        {"just ahead", {1e-10f, 0, 0}, identity, true},
        // 3 across at 2 along is exactly the width: outside, on either axis across.
        {"on the width", {2, 3, 0}, identity, false},
        {"on the width, third axis", {2, 0, -3}, identity, false},
        {"just inside the width", {2, 2.9999f, 0}, identity, true},
        {"just outside the width", {2, 3.0001f, 0}, identity, false},
        {"inside, both axes across", {10, 9, 10}, identity, true},
        {"outside, both axes across", {10, 11, 11}, identity, false},
        // Squares below the float range of the estimate, exact powers of two: the quotients
        // decide.
        {"tiny, inside", {std::ldexp(2.0f, -66), std::ldexp(2.9f, -66), 0}, identity, true},
        {"tiny, on the width", {std::ldexp(2.0f, -66), std::ldexp(3.0f, -66), 0}, identity, false},
        // Squares above it.
        {"far across", {14, 1e16f, 0}, identity, false},
        {"along y", {0, 10, 14}, alongY, true},
        {"along y, outside", {0, 10, 16}, alongY, false},
        {"x is across for that frame", {10, 0, 0}, alongY, false},
        {"not a number along", {nan, 0, 0}, identity, false},
        {"not a number across", {10, nan, 0}, identity, false},
        {"infinitely far across", {10, 0, inf}, identity, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inConeAhead(pi0, c.pj.data(), c.frame), c.inside);
    }
}

// Draws from raw engine output, so that the values are the same with every standard library.
class Draw {
public:
    explicit Draw(unsigned seed) : engine_(seed) {}
    // In [0, 1).
    double unit() { return static_cast<double>(engine_()) / 4294967296.0; }
    double between(double low, double high) { return low + (high - low) * unit(); }
    unsigned below(unsigned n) { return static_cast<unsigned>(engine_() % n); }
    double sign() { return below(2) == 0 ? -1.0 : 1.0; }
    // A relative step of about 10^-digits, either side.
    double nudge(double digitsLow, double digitsHigh) {
        return sign() * std::pow(10.0, -between(digitsLow, digitsHigh));
    }

private:
    std::mt19937 engine_;
};

// A local frame as the engine builds one: a unit direction, a unit vector across it and their
// cross product, through toMatrix.
Mat3 randomFrame(Draw& draw) {
    const Vec3 raw{static_cast<float>(draw.between(-1, 1)), static_cast<float>(draw.between(-1, 1)),
                   static_cast<float>(draw.between(-1, 1))};
    const Vec3 u = normalizeWaveVector(raw.data());
    const Vec3 r{static_cast<float>(draw.between(-1, 1)), static_cast<float>(draw.between(-1, 1)),
                 static_cast<float>(draw.between(-1, 1))};
    const float along = dotProduct(r.data(), u.data());
    const Vec3 across{r[0] - along * u[0], r[1] - along * u[1], r[2] - along * u[2]};
    const Vec3 v = normalizeWaveVector(across.data());
    Vec3 uv = crossProduct(u.data(), v.data());
    if (draw.below(2) == 0) {
        // The other turn of the frame, as checkRotDirection may choose it.
        uv = {-uv[0], -uv[1], -uv[2]};
    }
    return toMatrix(u.data(), v.data(), uv.data());
}

// Coordinates in the frame (along, across, across) of a point, many of them near a bound.
struct Local {
    double along;
    double across1;
    double across2;
};

Local randomLocal(Draw& draw, unsigned kind) {
    const double phi = draw.between(0.0, 6.283185307179586);
    const auto acrossAt = [&](double along, double width) {
        return Local{along, width * std::cos(phi), width * std::sin(phi)};
    };
    switch (kind) {
    case 0: // anywhere near the cone
        return {draw.between(-5, 20), draw.between(-30, 30), draw.between(-30, 30)};
    case 1: { // near the width
        const double along = draw.between(0.01, 15);
        return acrossAt(along, 1.5 * along * (1.0 + draw.nudge(3, 8)));
    }
    case 2: // near the end of the cone
        return acrossAt(15.0 * (1.0 + draw.nudge(4, 9)), draw.between(0, 10));
    case 3: // near the tip
        return acrossAt(draw.nudge(2, 9), draw.between(0, 1e-3));
    case 4: { // tiny, around the lower end of the estimate
        const double scale = std::pow(10.0, -draw.between(10, 22));
        return acrossAt(scale, 1.5 * scale * (1.0 + draw.nudge(2, 8)));
    }
    case 5: { // huge across, around the upper end of the estimate
        const double width = 1.5e15 * (1.0 + draw.nudge(1, 8));
        return acrossAt(draw.between(0, 15), width);
    }
    case 6: // not a number, or infinitely far
        return {draw.between(0, 15), draw.below(2) == 0 ? nan : inf, draw.between(-1, 1)};
    default: // behind
        return acrossAt(-draw.between(0, 20), draw.between(0, 20));
    }
}

// The lane screening may settle a lane only as inConeAhead answers it, and must leave undecided
// only the lanes near the width or outside the range of the estimate.
TEST(TurnCone, laneScreeningSettlesOnlyWhatTheScalarTestAnswers) {
    Draw draw(20240607u);
    const int frames = 200000;
    int yesCount = 0;
    int noCount = 0;
    int undecidedCount = 0;
    for (int f = 0; f < frames; ++f) {
        const Mat3 frame = randomFrame(draw);
        const RocConeFrame4 lanesFrame(frame);
        // One group in four measures from the origin, where tiny and huge offsets keep their
        // digits; one in eight lies wholly behind, the early way out of the screening.
        const bool fromOrigin = draw.below(4) == 0;
        const bool allBehind = draw.below(8) == 0;
        Vec3 pi{0, 0, 0};
        if (!fromOrigin) {
            for (float& c : pi) {
                c = static_cast<float>(draw.between(-100, 100));
            }
        }
        float xs[4];
        float ys[4];
        float zs[4];
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const Local w = randomLocal(draw, allBehind ? 7u : draw.below(8));
            double pj[3];
            for (std::size_t k = 0; k < 3; ++k) {
                // The inverse of the frame is its transpose, up to roundings.
                pj[k] = static_cast<double>(pi[k]) + w.along * frame[0][k] +
                        w.across1 * frame[1][k] + w.across2 * frame[2][k];
            }
            xs[lane] = static_cast<float>(pj[0]);
            ys[lane] = static_cast<float>(pj[1]);
            zs[lane] = static_cast<float>(pj[2]);
        }
        RocConeMasks m;
        const bool ahead =
            screenConeAhead(lanesFrame, loadLanes(xs) - broadcast(pi[0]),
                            loadLanes(ys) - broadcast(pi[1]), loadLanes(zs) - broadcast(pi[2]), m);
        const Mask4 undecided = m.undecided();
        // A group wholly behind takes the early way out.
        ASSERT_TRUE(!allBehind || !ahead) << "frame " << f;
        for (int lane = 0; lane < 4; ++lane) {
            const float pj[] = {xs[lane], ys[lane], zs[lane]};
            const bool scalar = inConeAhead(pi.data(), pj, frame);
            const auto where = [&] {
                return testing::Message()
                       << "frame " << f << " lane " << lane << ": " << pj[0] << " " << pj[1] << " "
                       << pj[2] << " from " << pi[0] << " " << pi[1] << " " << pi[2];
            };
            // Each lane in exactly one of the three.
            ASSERT_EQ((m.yes[lane] != 0) + (m.no[lane] != 0) + (undecided[lane] != 0), 1)
                << where();
            if (m.yes[lane] != 0) {
                ASSERT_TRUE(scalar) << where();
                ++yesCount;
            } else if (m.no[lane] != 0) {
                ASSERT_FALSE(scalar) << where();
                ++noCount;
            } else {
                ++undecidedCount;
                // Undecided: the point within 1e-4 of the width bound in double precision, or
                // the estimate near or beyond its range.
                const double o[] = {static_cast<double>(pj[0]) - pi[0],
                                    static_cast<double>(pj[1]) - pi[1],
                                    static_cast<double>(pj[2]) - pi[2]};
                double w[3];
                for (std::size_t r = 0; r < 3; ++r) {
                    w[r] = frame[r][0] * o[0] + frame[r][1] * o[1] + frame[r][2] * o[2];
                }
                const double bound = (w[1] * w[1] + w[2] * w[2]) / 2.25;
                const bool nearWidth = std::fabs(w[0] * w[0] - bound) <= 1e-4 * bound;
                const bool outOfRange = !(bound > 1e-30 * 1.01 && bound < 1e30 * 0.99);
                ASSERT_TRUE(nearWidth || outOfRange) << where() << ": " << w[0] << " " << bound;
            }
        }
    }
    // Every answer is well represented: the draws reach the bounds often enough to leave some
    // lanes undecided.
    EXPECT_GT(yesCount, 40000);
    EXPECT_GT(noCount, 300000);
    EXPECT_GT(undecidedCount, 10000);
}

// The width screening against the exact width test, float by float: for coordinates across of
// every size, the axial coordinates from 24 floats below to 24 above the width and above the
// edges of the screening's margins, four at a time. Inside the float range of the estimate,
// the lanes more than 1.5e-5 from the bound must be settled.
TEST(TurnCone, laneWidthScreeningHoldsFloatByFloatAroundTheBound) {
    Draw draw(77u);
    int inside = 0;
    int outside = 0;
    int undecided = 0;
    for (int sample = 0; sample < 20000; ++sample) {
        const double size = std::pow(10.0, draw.between(-22, 20));
        const double phi = draw.between(0.0, 6.283185307179586);
        const auto across1 = static_cast<float>(size * std::cos(phi));
        const auto across2 = static_cast<float>(size * std::sin(phi));
        const double bound =
            (static_cast<double>(across1) * across1 + static_cast<double>(across2) * across2) /
            2.25;
        const bool inRange = bound > 1e-29 && bound < 1e29;
        for (const double relative : {-2e-5, -1e-5, 0.0, 1e-5, 2e-5}) {
            float along = static_cast<float>(std::sqrt(bound * (1.0 + relative)));
            for (int step = 0; step < 24; ++step) {
                along = std::nextafter(along, 0.0f);
            }
            for (int group = 0; group < 12; ++group) {
                float lanes[4];
                for (float& a : lanes) {
                    a = along;
                    along = std::nextafter(along, std::numeric_limits<float>::infinity());
                }
                const auto screen =
                    rocConeWidthScreen(loadLanes(lanes), broadcast(across1), broadcast(across2));
                for (int lane = 0; lane < 4; ++lane) {
                    const bool exact = rocConeWithinWidth(lanes[lane], across1, across2);
                    const auto where = [&] {
                        return testing::Message() << lanes[lane] << " along, " << across1 << " and "
                                                  << across2 << " across";
                    };
                    ASSERT_FALSE(screen.inside[lane] != 0 && screen.outside[lane] != 0) << where();
                    if (screen.inside[lane] != 0) {
                        ASSERT_TRUE(exact) << where();
                        ++inside;
                    } else if (screen.outside[lane] != 0) {
                        ASSERT_FALSE(exact) << where();
                        ++outside;
                    } else {
                        const double squared = static_cast<double>(lanes[lane]) * lanes[lane];
                        ASSERT_FALSE(inRange && std::fabs(squared - bound) > 1.5e-5 * bound)
                            << where();
                        ++undecided;
                    }
                }
            }
        }
    }
    EXPECT_GT(inside, 500000);
    EXPECT_GT(outside, 500000);
    EXPECT_GT(undecided, 500000);
}

} // namespace
