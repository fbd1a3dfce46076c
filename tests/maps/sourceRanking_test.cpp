#include "maps/mapFixtures.h"
#include "maps/sourceRanking.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <numbers>
#include <span>
#include <vector>

namespace {

using map_fixtures::flatGrid;
using map_fixtures::sampled;

constexpr double cycleLength = 200.0;
const Point3 centre{15.0, 15.0, 0.0};

// A 30 mm square of 1 mm triangles, with a 6 mm square hole around the centre when `hole`.
SurfaceMesh square(bool hole) {
    const auto grid = flatGrid(30, 1.0f);
    std::vector<MeshTriangle> kept;
    for (const MeshTriangle& t : grid.triangles) {
        double x = 0.0;
        double y = 0.0;
        for (const int v : t) {
            x += grid.coords(v, 0) / 3.0;
            y += grid.coords(v, 1) / 3.0;
        }
        if (!hole || std::fabs(x - centre[0]) > 3.0 || std::fabs(y - centre[1]) > 3.0) {
            kept.push_back(t);
        }
    }
    return SurfaceMesh::fromTriangles(grid.coords, kept);
}

std::vector<RankedSource> ranked(const SurfaceMesh& mesh, const std::vector<double>& times,
                                 const CycleTime& cycle, std::span<const Circuit> loops = {}) {
    ActivationField field;
    field.times = times;
    field.distance.assign(times.size(), 0.0);
    field.cut.assign(mesh.edges().size(), 0);
    const std::vector<double> divergence(times.size(), 0.0);
    return rankSources({mesh, field, divergence, cycle, {}, {}, {}, loops}, FieldSettings{});
}

// Without any loop of the loop search, a rotation is found where the phase of the mesh times
// turns by a whole cycle: around a hole of the mesh (an orifice) by its rim, on the surface by
// the triangles around the singularity; either way round, and a wave that does not turn gives
// no circuit, nor does a map whose times are not periodic.
TEST(SourceRanking, aRotationOfTheMeshTimesIsACircuitWithoutALoopOfTheSearch) {
    const CycleTime periodic{true, cycleLength, 0.0};
    // The rotor on the surface is off the centre of the square, whose outer rim the rotation
    // turns around as well.
    const Point3 rotor{10.0, 12.0, 0.0};
    const auto rotation = [](double sense, const Point3& about) {
        return [sense, about](const Point3& p) {
            const double angle = std::atan2(p[1] - about[1], p[0] - about[0]);
            const double t = sense * cycleLength * angle / (2.0 * std::numbers::pi);
            return std::fmod(t + 2.0 * cycleLength, cycleLength);
        };
    };
    const auto planeWave = [](const Point3& p) { return 3.0 * p[0]; };
    struct Case {
        const char* name;
        bool hole;
        std::function<double(const Point3&)> time;
        CycleTime cycle;
        bool circuit;
        Point3 about;
    };
    const std::vector<Case> cases = {
        {"around a hole", true, rotation(1.0, centre), periodic, true, centre},
        {"around a hole, the other way", true, rotation(-1.0, centre), periodic, true, centre},
        {"about a point of the surface", false, rotation(1.0, rotor), periodic, true, rotor},
        {"about a point, the other way", false, rotation(-1.0, rotor), periodic, true, rotor},
        {"a plane wave past a hole", true, planeWave, periodic, false, centre},
        {"times that are not periodic", true, rotation(1.0, centre), CycleTime{}, false, centre},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SurfaceMesh mesh = square(c.hole);
        const std::vector<RankedSource> sources = ranked(mesh, sampled(mesh, c.time), c.cycle);
        if (!c.circuit) {
            for (const RankedSource& s : sources) {
                EXPECT_FALSE(s.kind == SourceKind::circuit && s.score > 0.5) << s.score;
            }
            continue;
        }
        ASSERT_FALSE(sources.empty());
        EXPECT_EQ(sources.front().kind, SourceKind::circuit);
        EXPECT_GT(sources.front().score, 0.9);
        const bool found = std::any_of(sources.begin(), sources.end(), [&](const RankedSource& s) {
            return s.kind == SourceKind::circuit && s.score > 0.9 &&
                   norm(sub(s.position, c.about)) < 1.5;
        });
        EXPECT_TRUE(found);
    }
}

// A loop of the search around the same hole and the rotation found in the mesh times are one
// circuit in the ranking, not two: the entry that covers more of the cycle stays. A loop around
// half of the cycle gives way to the rotation; one around all of it stays where it is.
TEST(SourceRanking, aLoopAndTheRotationAroundTheSameHoleAreOneCircuit) {
    const CycleTime periodic{true, cycleLength, 0.0};
    const auto rotation = [](const Point3& p) {
        const double angle = std::atan2(p[1] - centre[1], p[0] - centre[0]);
        return std::fmod(cycleLength * angle / (2.0 * std::numbers::pi) + 2.0 * cycleLength,
                         cycleLength);
    };
    const SurfaceMesh mesh = square(true);
    const std::vector<double> times = sampled(mesh, rotation);
    // Around the whole hole at 5 mm, centred 1 mm off; or along its upper half and back.
    const Point3 offCentre{centre[0] + 1.0, centre[1], 0.0};
    std::vector<Point3> around;
    std::vector<Point3> half;
    for (int k = 0; k < 16; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / 16.0;
        const Point3 p{centre[0] + 5.0 * std::cos(angle), centre[1] + 5.0 * std::sin(angle), 0.0};
        around.push_back(p);
        if (k <= 8) {
            half.push_back(p);
        }
    }
    half.insert(half.end(), around.rbegin() + 8, around.rbegin() + 15);
    const struct {
        const char* name;
        Circuit loop;
        bool loopStays;
    } cases[] = {
        {"a loop around the whole cycle", {offCentre, around}, true},
        {"a loop around half of it", {offCentre, half}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Circuit> loops = {c.loop};
        const std::vector<RankedSource> sources = ranked(mesh, times, periodic, loops);
        std::vector<RankedSource> near;
        std::copy_if(
            sources.begin(), sources.end(), std::back_inserter(near), [](const RankedSource& s) {
                return s.kind == SourceKind::circuit && norm(sub(s.position, centre)) < 5.0;
            });
        ASSERT_EQ(near.size(), 1u);
        EXPECT_GT(near.front().score, 0.9);
        EXPECT_EQ(norm(sub(near.front().position, offCentre)) < 1e-6, c.loopStays);
    }
}

} // namespace
