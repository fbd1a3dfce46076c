#include "maps/mapFixtures.h"
#include "maps/sourceRanking.h"
#include "maps/surfaceProjection.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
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
    // Around the whole hole at 5 mm from a point 1 mm off its centre (the loop's centre, as the
    // centroid of its path); or along its upper half and back.
    const Point3 offCentre{centre[0] + 1.0, centre[1], 0.0};
    std::vector<Point3> around;
    std::vector<Point3> half;
    for (int k = 0; k < 16; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / 16.0;
        const Point3 p{offCentre[0] + 5.0 * std::cos(angle), offCentre[1] + 5.0 * std::sin(angle),
                       0.0};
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

namespace {

// Travel along a closed path of 24 samples 1 mm apart: a circuit's score is the share of the
// cycle that activation covers going one way round, once. Activation that arrives from both
// sides covers the cycle as well but travels both ways; activation that goes round twice in a
// cycle has successive cycles on the path at once; a jump across a line of block and a gap
// without times are no travel at all.
TEST(PathTravel, ScoresActivationThatGoesOnceRoundOneWay) {
    constexpr double cl = 240.0;
    constexpr std::size_t n = 24;
    const std::vector<double> lengths(n, 1.0);
    std::vector<double> around;
    std::vector<double> bothSides;
    std::vector<double> halfAndJump;
    std::vector<double> withGap;
    std::vector<double> twice;
    for (std::size_t k = 0; k < n; ++k) {
        twice.push_back(2.0 * cl * static_cast<double>(k) / n);
        around.push_back(cl * static_cast<double>(k) / n);
        const double fromA = k <= n / 2 ? static_cast<double>(k) : static_cast<double>(n - k);
        bothSides.push_back(cl * fromA / (n / 2) * 0.999);
        // Half the cycle in 23 steps, then half a cycle in the last 1 mm step.
        halfAndJump.push_back(0.5 * cl * static_cast<double>(k) / (n - 1));
        withGap.push_back(k >= 6 && k < 12 ? std::nan("") : around.back());
    }
    const struct {
        const char* name;
        std::vector<double> times;
        double coverage;
        double score;
    } cases[] = {
        {"once round, one way", around, 1.0, 1.0},
        {"arriving from both sides", bothSides, 0.999, 0.0},
        {"half round and a jump across a line of block", halfAndJump, 0.5, 0.5},
        {"once round with a quarter without times", withGap, 17.0 / 24.0, 17.0 / 24.0},
        {"round twice in a cycle", twice, 1.0, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PathTravel travel =
            pathTravel(c.times, lengths, cl, FieldSettings{}.slowestConduction);
        EXPECT_NEAR(travel.coverage, c.coverage, 1e-9);
        EXPECT_NEAR(travel.score(cl), c.score, 1e-9);
    }
}

struct FocalMap {
    std::vector<double> times;
    std::vector<SurfaceSample> samples;
    std::vector<double> sampleTimes;
};

// Mesh times of the earliest of several cones at `speed` mm/ms, each from its centre and start,
// and measured points 2 mm apart that agree with them, but none within 10 mm of `sparse`, where
// a single point lies.
FocalMap focalMap(const SurfaceMesh& mesh, const std::vector<std::pair<Point3, double>>& cones,
                  const Point3& sparse, double speed = 0.1) {
    FocalMap m;
    const auto time = [&](const Point3& p) {
        double t = std::numeric_limits<double>::infinity();
        for (const auto& [c, start] : cones) {
            t = std::min(t, start + norm(sub(p, c)) / speed);
        }
        return t;
    };
    m.times = sampled(mesh, time);
    const SurfaceProjector projector(mesh);
    std::vector<Point3> points{sparse};
    for (double y = 1.0; y < 30.0; y += 2.0) {
        for (double x = 1.0; x < 30.0; x += 2.0) {
            if (norm(sub({x, y, 0.0}, sparse)) > 10.0) {
                points.push_back({x, y, 0.0});
            }
        }
    }
    for (const Point3& p : points) {
        m.samples.push_back(projector.project(p));
        m.sampleTimes.push_back(interpolate(m.times, m.samples.back(), {}));
    }
    return m;
}

// The ranked sources of a focal map on `mesh`: its mesh times at distance 0 from the data, a
// uniform divergence of 0.5 per mm (a clear source wherever the times have a minimum).
std::vector<RankedSource> rankFocal(const SurfaceMesh& mesh, const FocalMap& m,
                                    const CycleTime& cycle, std::span<const FocalPoint> arrows = {},
                                    const FieldSettings& s = FieldSettings{},
                                    std::span<const Point3> earlySide = {}) {
    ActivationField field;
    field.times = m.times;
    field.distance.assign(m.times.size(), 0.0);
    field.cut.assign(mesh.edges().size(), 0);
    const std::vector<double> divergence(m.times.size(), 0.5);
    return rankSources(
        {mesh, field, divergence, cycle, m.samples, m.sampleTimes, arrows, {}, earlySide}, s);
}

// Three early regions of a single beat: at (3, 3) from 0 ms, at (27, 27) from 150 ms with 20
// focal arrows, and at (5, 22) from 30 ms held by one point only. The beat's own span, about 240
// ms, measures earliness: its earliest region ranks first though the later one has the arrows
// (against a cycle of 2000 ms both were about as early); the region of one point is no site.
TEST(SourceRanking, aSingleBeatsEarliestSupportedRegionRanksFirst) {
    const SurfaceMesh mesh = square(false);
    const Point3 first{3.0, 3.0, 0.0};
    const Point3 later{27.0, 27.0, 0.0};
    const Point3 lone{5.0, 22.0, 0.0};
    const FocalMap m = focalMap(mesh, {{first, 0.0}, {later, 150.0}, {lone, 30.0}}, lone);
    const CycleTime plain{false, 2000.0, 0.0};
    const std::vector<FocalPoint> arrows{{later, 20}};
    const std::vector<RankedSource> sources = rankFocal(mesh, m, plain, arrows);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_LT(norm(sub(sources[0].position, first)), 1.5);
    EXPECT_LT(norm(sub(sources[1].position, later)), 1.5);
    EXPECT_EQ(sources[1].focalArrows, 20);
    for (const RankedSource& s : sources) {
        EXPECT_GT(norm(sub(s.position, lone)), 5.0);
    }
}

// Two foci at 0.5 mm/ms, at (8, 8) from 0 ms and at (22, 22) from -5 ms: the second's vertex is
// its site where it lies in the surface, and no site where it is the tip of a spike of the mesh,
// 5 mm out of it (the site of that focus then lies beside the spike).
TEST(SourceRanking, aSpikeOfTheMeshMakesNoSite) {
    const Point3 first{8.0, 8.0, 0.0};
    const Point3 second{22.0, 22.0, 0.0};
    const int tip = 22 * 31 + 22;
    for (const float lift : {0.0f, 5.0f}) {
        SCOPED_TRACE(lift);
        auto grid = flatGrid(30, 1.0f);
        grid.coords(tip, 2) = lift;
        const SurfaceMesh mesh = SurfaceMesh::fromTriangles(grid.coords, grid.triangles);
        FocalMap m = focalMap(mesh, {{first, 0.0}, {second, -5.0}}, {100.0, 100.0, 0.0}, 0.5);
        // The tip keeps the focus's time, as a spike of a mesh wrapped round the data does; sites
        // at their earliest vertex, not at the centre of the region around it.
        FieldSettings pointSites;
        pointSites.siteIsochroneMs = 0.0;
        m.times[static_cast<std::size_t>(tip)] = -5.0;
        const std::vector<RankedSource> sources =
            rankFocal(mesh, m, CycleTime{false, 600.0, 0.0}, {}, pointSites);
        const bool atTip = std::any_of(sources.begin(), sources.end(),
                                       [&](const RankedSource& s) { return s.vertex == tip; });
        EXPECT_EQ(atTip, lift == 0.0f);
        EXPECT_TRUE(std::any_of(sources.begin(), sources.end(), [&](const RankedSource& s) {
            return norm(sub(s.position, first)) < 1.5;
        }));
    }
}

} // namespace

namespace {

// Without mesh times the findings of the searches are listed unscored: circuits first in a
// periodic map and focal points first, most arrows first, in a plain one.
TEST(SourceRanking, withoutMeshTimesTheFindingsOfTheSearchesAreListedUnscored) {
    const SurfaceMesh mesh = square(false);
    const std::vector<FocalPoint> focal{{{5, 5, 0}, 2}, {{20, 20, 0}, 7}};
    const std::vector<Circuit> loops{{{15, 15, 0}, {}}};
    for (const bool periodic : {false, true}) {
        SCOPED_TRACE(periodic);
        const std::vector<RankedSource> sources =
            unscoredSources(mesh, CycleTime{periodic, 200.0, 0.0}, focal, loops);
        ASSERT_EQ(sources.size(), 3u);
        const std::vector<SourceKind> order =
            periodic ? std::vector{SourceKind::circuit, SourceKind::focal, SourceKind::focal}
                     : std::vector{SourceKind::focal, SourceKind::focal, SourceKind::circuit};
        const int firstFocal = periodic ? 1 : 0;
        for (std::size_t k = 0; k < sources.size(); ++k) {
            EXPECT_EQ(sources[k].rank, static_cast<int>(k) + 1);
            EXPECT_EQ(sources[k].kind, order[k]);
            EXPECT_TRUE(std::isnan(sources[k].score));
        }
        EXPECT_EQ(sources[static_cast<std::size_t>(firstFocal)].focalArrows, 7);
        EXPECT_EQ(sources[static_cast<std::size_t>(firstFocal)].vertex, 20 * 31 + 20);
    }
}

} // namespace

namespace {

// A focus whose smoothed times are flat over a disc of 4 mm, with the earliest vertex on the
// disc's edge by a tenth of a ms: the site lies at the disc's centre, where the focus is, not at
// that vertex.
TEST(SourceRanking, aFocalSiteLiesAtTheCentreOfItsEarliestRegion) {
    const SurfaceMesh mesh = square(false);
    const Point3 focus{15.0, 15.0, 0.0};
    FocalMap m = focalMap(mesh, {{focus, 0.0}}, {100.0, 100.0, 0.0});
    int edge = -1;
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        const double r = norm(sub(mesh.point(v), focus));
        m.times[static_cast<std::size_t>(v)] = std::max(0.0, r - 4.0) / 0.5;
        if (edge < 0 && std::fabs(r - 4.0) < 0.5) {
            edge = v;
        }
    }
    m.times[static_cast<std::size_t>(edge)] = -0.1;
    for (std::size_t i = 0; i < m.samples.size(); ++i) {
        m.sampleTimes[i] = interpolate(m.times, m.samples[i], {});
    }
    const std::vector<RankedSource> sources = rankFocal(mesh, m, CycleTime{false, 600.0, 0.0});
    ASSERT_FALSE(sources.empty());
    EXPECT_LT(norm(sub(sources.front().position, focus)), 1.0);
    EXPECT_DOUBLE_EQ(sources.front().earliestMs, -0.1);
}

} // namespace

namespace {

// Activation that starts along a line, x = 15 across the square (a wave entering there, or the
// early side of a line where the annotation changes), has no focal site; a cone from the
// line's middle does.
TEST(SourceRanking, anEarlyLineIsNoFocalSite) {
    const SurfaceMesh mesh = square(false);
    const Point3 middle{15.0, 15.0, 0.0};
    for (const bool line : {true, false}) {
        SCOPED_TRACE(line);
        FocalMap m = focalMap(mesh, {{middle, 0.0}}, {100.0, 100.0, 0.0}, 0.5);
        if (line) {
            m.times = sampled(mesh, [](const Point3& p) { return std::fabs(p[0] - 15.0) / 0.5; });
            for (std::size_t i = 0; i < m.samples.size(); ++i) {
                m.sampleTimes[i] = interpolate(m.times, m.samples[i], {});
            }
        }
        const std::vector<RankedSource> sources = rankFocal(mesh, m, CycleTime{false, 600.0, 0.0});
        EXPECT_EQ(sources.empty(), line);
        if (!line) {
            ASSERT_FALSE(sources.empty());
            EXPECT_LT(norm(sub(sources.front().position, middle)), 1.0);
        }
    }
}

} // namespace

namespace {

// Two minima of a single beat, at (5, 5) from 0 ms and at (24, 24) from 20 ms. Beside a line
// where early meets late (its early side 3 mm off a minimum) the later one is that line's early
// side and makes no site; the earliest site stays whatever lies beside it.
TEST(SourceRanking, aLaterMinimumBesideALineWhereEarlyMeetsLateIsNoSite) {
    const SurfaceMesh mesh = square(false);
    const Point3 first{5.0, 5.0, 0.0};
    const Point3 later{24.0, 24.0, 0.0};
    const FocalMap m = focalMap(mesh, {{first, 0.0}, {later, 20.0}}, {100.0, 100.0, 0.0}, 0.5);
    const CycleTime plain{false, 600.0, 0.0};
    struct Case {
        const char* name;
        std::vector<Point3> earlySide;
        bool laterSite;
    };
    const Case cases[] = {
        {"no line", {}, true},
        {"line beside the later minimum", {{27.0, 24.0, 0.0}, {27.0, 26.0, 0.0}}, false},
        {"line beside the earliest", {{5.0, 8.0, 0.0}}, true},
        {"line 15 mm away", {{24.0, 9.0, 0.0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RankedSource> sources =
            rankFocal(mesh, m, plain, {}, FieldSettings{}, c.earlySide);
        ASSERT_FALSE(sources.empty());
        EXPECT_LT(norm(sub(sources.front().position, first)), 1.5);
        const bool laterSite =
            std::any_of(sources.begin(), sources.end(),
                        [&](const RankedSource& s) { return norm(sub(s.position, later)) < 1.5; });
        EXPECT_EQ(laterSite, c.laterSite);
    }
}

} // namespace
