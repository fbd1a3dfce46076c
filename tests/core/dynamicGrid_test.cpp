#include "candidateCheck.h"
#include "core/dynamicGrid.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();
const float huge = std::numeric_limits<float>::max();
// The first coordinate beyond the cells of edge 1 (cell numbers stay below 2^20).
const float edge = 1048576.0f;

// The points of the index mirrored by id, for the scans of checkCandidates.
struct Mirror {
    explicit Mirror(int ids) : points(ids, 3, 0.0f), live(static_cast<std::size_t>(ids), false) {}

    int indexed() const {
        int n = 0;
        for (int i = 0; i < points.rows(); ++i) {
            n += live[static_cast<std::size_t>(i)] && std::isfinite(points[i][0]) &&
                         std::isfinite(points[i][1]) && std::isfinite(points[i][2])
                     ? 1
                     : 0;
        }
        return n;
    }

    Array2D<float> points;
    std::vector<bool> live;
};

// Points on a lattice of step 0.5 (exact ties, distances exactly at the radius, points on cell
// borders), points in between, points that are not finite or far out, and points on both sides
// of the border of the cells.
void randomPoint(std::mt19937& engine, float* p) {
    static const float unusual[][3] = {
        {notANumber, 0, 0}, {inf, 1, 1},         {0, -inf, 0},           {3e10f, 0, 0},
        {3e10f, 0, 0.5f},   {edge - 0.3f, 0, 0}, {edge + 0.2f, 0, 0.1f}, {-edge - 0.3f, 0, 0},
        {huge, 0, 0},       {-huge, 0, 0}};
    const std::mt19937::result_type kind = engine() % 10u;
    if (kind == 8) {
        const float* chosen = unusual[engine() % 10u];
        std::copy(chosen, chosen + 3, p);
        return;
    }
    for (int k = 0; k < 3; ++k) {
        if (kind < 5) {
            p[k] = static_cast<float>(engine() % 17u) * 0.5f - 4.0f;
        } else if (kind < 8) {
            p[k] = static_cast<float>(engine() % 800001u) * 1e-5f - 4.0f;
        } else {
            p[k] = k == 0 ? edge + (static_cast<float>(engine() % 9u) - 4.0f) * 0.5f
                          : static_cast<float>(engine() % 3u) * 0.5f;
        }
    }
}

} // namespace

TEST(DynamicGrid, candidatesHoldEveryPointThatPassesTheCallersTestWhilePointsComeAndGo) {
    const int ids = 400;
    DynamicGrid grid(1.0f);
    Mirror mirror(ids);
    const auto visit = [&grid](const float* q, float radius, const auto& visitor) {
        return grid.visitCandidates(q, radius, visitor);
    };
    std::mt19937 engine(23u);
    for (int step = 0; step < 3000; ++step) {
        // Place new points, move placed ones (also to a non-finite place), take points out (also
        // ids that hold none).
        const int id = static_cast<int>(engine() % static_cast<unsigned>(ids));
        if (engine() % 3u != 0u) {
            float p[3];
            randomPoint(engine, p);
            grid.place(id, p);
            std::copy(p, p + 3, mirror.points[id]);
            mirror.live[static_cast<std::size_t>(id)] = true;
        } else {
            grid.remove(id);
            mirror.live[static_cast<std::size_t>(id)] = false;
        }
        ASSERT_EQ(grid.size(), mirror.indexed()) << "step " << step;
        if (step % 7 != 0) {
            continue;
        }
        float q[3];
        randomPoint(engine, q);
        for (const CandidateTest& test : candidateTests) {
            for (const float limit : {0.0f, 1e-45f, 0.5f, 1.0f, 2.25f, 6.25f, 1e6f}) {
                checkCandidates(visit, mirror.points, mirror.live, q, limit, test);
            }
        }
        ASSERT_FALSE(testing::Test::HasFailure()) << "step " << step;
    }
    ASSERT_GT(grid.size(), 150);
    // An infinite radius visits every indexed point, a query that is not finite or a radius that
    // is not a number >= 0 none.
    const float origin[3] = {0, 0, 0};
    const CandidateTest& within = candidateTests[0];
    EXPECT_EQ(checkCandidates(visit, mirror.points, mirror.live, origin, inf, within).size(),
              static_cast<std::size_t>(mirror.indexed()));
    for (const float radius : {notANumber, -1.0f, -inf}) {
        EXPECT_TRUE(
            checkCandidates(visit, mirror.points, mirror.live, origin, radius, within).empty());
    }
    const float nanQuery[3] = {0, notANumber, 0};
    EXPECT_TRUE(checkCandidates(visit, mirror.points, mirror.live, nanQuery, 5.0f, within).empty());
}

TEST(DynamicGrid, visitsOnlyTheCellsNearTheQueryAndStopsAtTheFirstRefusal) {
    DynamicGrid grid(1.0f);
    std::mt19937 engine(3u);
    Array2D<float> points(4000, 3, 0.0f);
    for (int id = 0; id < points.rows(); ++id) {
        points[id][0] = static_cast<float>(engine() % 2000u) * 0.01f;
        points[id][1] = static_cast<float>(engine() % 2000u) * 0.01f;
        points[id][2] = static_cast<float>(engine() % 400u) * 0.01f;
        grid.place(id, points[id]);
    }
    // Only points of the cells that reach the ball, within two cells along every axis.
    const float q[3] = {10.0f, 10.0f, 2.0f};
    int visits = 0;
    int within = 0;
    EXPECT_TRUE(grid.visitCandidates(q, 1.0f, [&](int id, const float* p) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(std::fabs(p[k] - q[k]), 2.0f) << id;
        }
        ++visits;
        within += euclideanDistance(p, q) <= 1.0f ? 1 : 0;
        return true;
    }));
    EXPECT_GT(within, 0);
    EXPECT_LT(visits, points.rows() / 10);
    visits = 0;
    EXPECT_FALSE(grid.visitCandidates(q, 100.0f, [&](int, const float*) {
        ++visits;
        return false;
    }));
    EXPECT_EQ(visits, 1);
}
