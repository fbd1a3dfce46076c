#include "core/angleLimit.h"
#include "core/geometry.h"
#include "denseScans.h"
#include "front/turnCone.h"
#include "front/wavefront.h"
#include "frontFixtures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <omp.h>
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
            if (!(euclideanDistance(mesh[i], mesh[j]) < 15.0f) ||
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
    const int savedThreads = omp_get_max_threads();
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
    // A denser cloud whose directions turn slowly with the position, as around a reentry, and
    // reverse across a thin slab: whole cells hold directions close to each other, which the
    // scan rules out at once for most points, while the points near the slab turn by 100
    // degrees give or take a few thousandths of a degree, on both sides of the limit.
    const Array2D<float> dense = scatteredCloud(4000, 30.0f, 17u);
    std::vector<Vec3> smoothField(static_cast<std::size_t>(dense.rows()));
    for (int i = 0; i < dense.rows(); ++i) {
        const float* p = dense[i];
        const float theta = 0.04f * p[0] + 0.02f * p[1];
        const float reversal = p[2] > 15.0f ? (100.0f + (p[0] - 15.0f) * 2e-4f) * degree : 0.0f;
        smoothField[static_cast<std::size_t>(i)] = {std::cos(theta + reversal),
                                                    std::sin(theta + reversal), 0.1f};
    }
    struct Case {
        const char* name;
        const Array2D<float>& mesh;
        unsigned seed;
        std::function<Vec3(std::mt19937&)> directions;
        // The least part of the points marked, in thousandths.
        int leastMarked;
        int threads;
    };
    const Case cases[] = {{"turns near the limit", scattered, 6u, nearTheLimit, 100, 4},
                          {"lattice", lattice, 6u, alongTheAxes, 100, 1},
                          {"slowly turning field", dense, 0u, nullptr, 5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wavefront front(0, c.mesh.rows(), 200);
        front.init(c.mesh, std::span<const float>());
        if (c.directions) {
            giveDirections(front, c.mesh, c.seed, c.directions);
        } else {
            for (int i = 0; i < c.mesh.rows(); ++i) {
                const Vec3& d = smoothField[static_cast<std::size_t>(i)];
                front.updateDirMesh(d[0], d[1], d[2], 1, i);
            }
        }
        // The points are scanned side by side on several threads, one by one on one.
        omp_set_num_threads(c.threads);
        front.setRoc();
        omp_set_num_threads(savedThreads);
        const std::vector<int> expected = denseRocKeys(front);
        const std::span<const int> actual = front.getRocKeys();
        ASSERT_EQ(actual.size(), expected.size());
        int marked = 0;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i], expected[i]) << "point " << i;
            marked += expected[i] == 1 ? 1 : 0;
        }
        // The fields mark a part of the cloud only.
        EXPECT_GT(marked, static_cast<int>(actual.size()) * c.leastMarked / 1000);
        EXPECT_LT(marked, static_cast<int>(actual.size()) * 9 / 10);
    }
}

TEST(RocScan, pairsTurnedByTheFloatTestButNotByTheRealAngleStillMark) {
    // The float test of a pair can call a turn just below the limit (in real arithmetic) one
    // above it: pairs found so, each laid out alone, the second point 5 ahead of the first and
    // alone in its cell with a direction, so that a cell ruled out on the real angle would lose
    // the mark.
    const AngleLimit limit(100.0f);
    std::mt19937 engine(3u);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<std::array<Vec3, 2>> pairs;
    // Such pairs are rare, and how rare depends on the roundings of the maths library.
    for (int trial = 0; trial < 20000000 && pairs.size() < 4; ++trial) {
        std::array<double, 3> x{uniform(engine), uniform(engine), uniform(engine)};
        std::array<double, 3> y{uniform(engine), uniform(engine), uniform(engine)};
        const double xLength = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        for (double& c : x) {
            c /= xLength;
        }
        const double along = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
        for (std::size_t k = 0; k < 3; ++k) {
            y[k] -= along * x[k];
        }
        const double yLength = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
        const double theta = (100.0 + uniform(engine) * 2e-5) * std::numbers::pi / 180.0;
        Vec3 a{};
        Vec3 b{};
        for (std::size_t k = 0; k < 3; ++k) {
            a[k] = static_cast<float>(x[k]);
            b[k] = static_cast<float>(std::cos(theta) * x[k] + std::sin(theta) * y[k] / yLength);
        }
        double dot = 0.0;
        double aa = 0.0;
        double bb = 0.0;
        for (std::size_t k = 0; k < 3; ++k) {
            dot += static_cast<double>(a[k]) * b[k];
            aa += static_cast<double>(a[k]) * a[k];
            bb += static_cast<double>(b[k]) * b[k];
        }
        const double realDegrees = std::acos(dot / std::sqrt(aa * bb)) * 180.0 / std::numbers::pi;
        if (realDegrees < 100.0 &&
            limit.exceededBy(a.data(), hypot3(a.data()), b.data(), hypot3(b.data()))) {
            pairs.push_back({a, b});
        }
    }
    ASSERT_GE(pairs.size(), 2u);
    // Per pair: the first point, the second 5 along its direction, and four points without a
    // direction 2 across it from each (for the local frames).
    constexpr int perPair = 10;
    Array2D<float> mesh(static_cast<int>(pairs.size()) * perPair, 3, 0.0f);
    for (std::size_t m = 0; m < pairs.size(); ++m) {
        const Vec3& a = pairs[m][0];
        const Vec3 other = std::fabs(a[0]) < 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        const Vec3 across1 = crossProduct(a.data(), other.data());
        const Vec3 across2 = crossProduct(a.data(), across1.data());
        const float origin[3] = {40.0f * static_cast<float>(m), 0.0f, 0.0f};
        const int first = static_cast<int>(m) * perPair;
        for (int k = 0; k < 3; ++k) {
            const auto c = static_cast<std::size_t>(k);
            mesh[first][k] = origin[k];
            mesh[first + 1][k] = origin[k] + 5.0f * a[c];
            for (int end = 0; end < 2; ++end) {
                const float centre = mesh[first + end][k];
                mesh[first + 2 + 4 * end][k] = centre + 2.0f * across1[c];
                mesh[first + 3 + 4 * end][k] = centre - 2.0f * across1[c];
                mesh[first + 4 + 4 * end][k] = centre + 2.0f * across2[c];
                mesh[first + 5 + 4 * end][k] = centre - 2.0f * across2[c];
            }
        }
    }
    Wavefront front(0, mesh.rows(), 200);
    front.init(mesh, std::span<const float>());
    for (std::size_t m = 0; m < pairs.size(); ++m) {
        for (int end = 0; end < 2; ++end) {
            const Vec3& d = pairs[m][static_cast<std::size_t>(end)];
            front.updateDirMesh(d[0], d[1], d[2], 1, static_cast<int>(m) * perPair + end);
        }
    }
    front.setRoc();
    const std::vector<int> expected = denseRocKeys(front);
    const std::span<const int> actual = front.getRocKeys();
    EXPECT_EQ(std::vector<int>(actual.begin(), actual.end()), expected);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), 1), static_cast<long>(pairs.size()));
}

} // namespace
