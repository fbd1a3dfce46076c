#include "core/geometry.h"
#include "denseScans.h"
#include "front/turnCone.h"
#include "front/wavefront.h"
#include "frontFixtures.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

using namespace front_fixtures;

namespace {

// The ROC keys by the definition, every pair in index order: mesh point i with a direction
// marks the point nearest the middle of i and j for every j nearer than 15, in the cone ahead
// of i and with a direction turned by more than 100 degrees (the float angle times 180, divided
// by pi in double precision).
std::vector<int> denseRocKeys(const Wavefront& front) {
    const Array2D<float>& mesh = front.getCoords();
    const int n = front.getMeshCount();
    const Vec3 center = calculateCenter(mesh, n);
    std::vector<int> keys(static_cast<std::size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        const float* di = front.getDirMesh(i);
        const Vec3 u = normalizeWaveVector(di);
        if (!(hypot3(u.data()) > 0.0f)) {
            continue;
        }
        const Mat3 rotation = front.localFrame(u, i, center);
        for (int j = 0; j < n; ++j) {
            if (!(getEuclidianDistance(mesh[i], mesh[j]) < 15.0f) ||
                !inConeAhead(mesh[i], mesh[j], rotation)) {
                continue;
            }
            const float angle = getAngle(di, front.getDirMesh(j));
            const auto degrees =
                static_cast<float>(static_cast<double>(angle * 180.0f) / std::numbers::pi);
            if (degrees > 100.0f) {
                const Vec3 middle = getMean(mesh[i], mesh[j]);
                const int key = dense_scan::nearestPoint(middle.data(), mesh, n);
                if (key != -1) {
                    keys[static_cast<std::size_t>(key)] = 1;
                }
            }
        }
    }
    return keys;
}

// Gives 6 points in 32 a direction drawn by `directions`, of a length 2^-60 to 2^60 (so that
// the turn is also tested where the inverses of the lengths do not hold), one point in 32 a
// direction that is not a number, and leaves the others without one.
void giveDirections(Wavefront& front, const Array2D<float>& mesh, unsigned seed,
                    const std::function<Vec3(std::mt19937&)>& directions) {
    std::mt19937 engine(seed);
    for (int i = 0; i < mesh.rows(); ++i) {
        const unsigned draw = engine() % 32u;
        if (draw == 0) {
            front.updateDirMesh(std::nanf(""), 0, 0, 1, i);
        } else if (draw <= 6) {
            const Vec3 d = directions(engine);
            const float length = std::ldexp(1.0f, static_cast<int>(engine() % 121u) - 60);
            front.updateDirMesh(length * d[0], length * d[1], length * d[2], 1, i);
        }
    }
}

TEST(RocScan, setRocMarksWhatTheDefinitionMarks) {
    constexpr float degree = std::numbers::pi_v<float> / 180.0f;
    // Scattered points whose directions lie in two families 100 degrees apart, each spread by
    // half a degree: many pairs turn by nearly the limit.
    const Array2D<float> scattered = scatteredCloud(900, 32.0f, 11u);
    const auto nearTheLimit = [&](std::mt19937& engine) {
        const float theta = static_cast<float>(engine() % 2u) * 100.0f * degree +
                            (static_cast<float>(engine() % 1001u) * 1e-3f - 0.5f) * degree;
        return Vec3{std::cos(theta), std::sin(theta),
                    static_cast<float>(engine() % 1001u) * 1e-5f - 5e-3f};
    };
    // Points on a lattice of step 1 with directions along the axes: the local frames come out
    // along the lattice up to roundings, so that many points lie on the cone's width (such as 2
    // along, 3 across) or end (15 along), where only the exact tests can tell.
    const Array2D<float> lattice = latticeCloud(2000, 14.0f, 1.0f, 13u);
    const auto alongTheAxes = [](std::mt19937& engine) {
        Vec3 d{0, 0, 0};
        d[engine() % 3u] = engine() % 2u == 0 ? 1.0f : -1.0f;
        return d;
    };
    struct Case {
        const char* name;
        const Array2D<float>& mesh;
        unsigned seed;
        std::function<Vec3(std::mt19937&)> directions;
    };
    const Case cases[] = {{"turns near the limit", scattered, 6u, nearTheLimit},
                          {"lattice", lattice, 6u, alongTheAxes}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wavefront front(0, c.mesh.rows(), 200);
        front.init(c.mesh, std::span<const float>());
        giveDirections(front, c.mesh, c.seed, c.directions);
        front.setRoc();
        const std::vector<int> expected = denseRocKeys(front);
        const std::span<const int> actual = front.getRocKeys();
        ASSERT_EQ(actual.size(), expected.size());
        int marked = 0;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i], expected[i]) << "point " << i;
            marked += expected[i] == 1 ? 1 : 0;
        }
        // The fields mark a part of the cloud only.
        EXPECT_GT(marked, static_cast<int>(actual.size()) / 10);
        EXPECT_LT(marked, static_cast<int>(actual.size()) * 9 / 10);
    }
}

} // namespace
