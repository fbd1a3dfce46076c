#include "detect/loopStore.h"

#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <random>

namespace {

Loop loopAt(const Vec3& centre, int node) {
    const int cycle[3] = {node, node + 1, node + 2};
    const float phases[3] = {0.0f, 1.0f, 2.0f};
    return Loop(3, 30.0f, cycle, {0.1f, 0.1f, 1.0f}, centre, phases);
}

// The first record, in store order, whose centre lies closer than `radius`.
int scanFirstWithin(const std::vector<Vec3>& centres, const Vec3& q, float radius) {
    for (int s = 0; s < static_cast<int>(centres.size()); ++s) {
        if (euclideanDistance(centres[static_cast<std::size_t>(s)].data(), q.data()) < radius) {
            return s;
        }
    }
    return -1;
}

} // namespace

TEST(LoopStore, listAlwaysEndsWithAnEmptyRecord) {
    LoopStore store;
    EXPECT_EQ(store.size(), 0);
    ASSERT_EQ(store.list().size(), 1u);
    EXPECT_TRUE(isEndOfLoops(store.list().back()));
    for (int i = 0; i < 1500; ++i) {
        store.append(loopAt({static_cast<float>(i) * 2.0f, 0.0f, 0.0f}, i));
    }
    EXPECT_EQ(store.size(), 1500);
    ASSERT_EQ(store.list().size(), 1501u);
    EXPECT_EQ(store.list()[1499].getNode(0), 1499);
    EXPECT_TRUE(isEndOfLoops(store.list().back()));
}

// The index must name the same record as a scan in store order, also after records have moved
// through replacement, at cell borders, at distances exactly at the radius, and for centres that
// are not finite, far out, on either side of the border of the cells (at 2^20) or so far apart
// that their distance overflows.
TEST(LoopStore, firstWithinMatchesAScanInStoreOrder) {
    std::mt19937 engine(11);
    const auto coordinate = [&engine](float scale) {
        return (static_cast<float>(engine() % 200001) / 100000.0f - 1.0f) * scale;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float huge = std::numeric_limits<float>::max();
    const float edge = 1048576.0f;
    const Vec3 unusual[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f},
        {0.0f, inf, 0.0f},
        {3.0e10f, 0.0f, 0.0f},
        {edge - 0.3f, 0.0f, 0.0f},
        {edge + 0.2f, 0.0f, 0.0f},
        {-edge - 0.1f, 1.0f, 0.0f},
        {huge, 0.0f, 0.0f},
        {-huge, 0.0f, 0.0f},
        // A float step closer than 1, in neighbouring cells, away from the others.
        {0.0f, 20.0f, 1.0f},
        {0.0f, 20.0f, 1e-7f}};
    LoopStore store;
    std::vector<Vec3> centres;
    for (int step = 0; step < 3000; ++step) {
        // Centres on a coarse lattice hit cell borders and exact distances of 1.
        const bool onLattice = engine() % 3 == 0;
        Vec3 c = onLattice ? Vec3{static_cast<float>(engine() % 9) * 0.5f,
                                  static_cast<float>(engine() % 9) * 0.5f, 0.0f}
                           : Vec3{coordinate(6.0f), coordinate(6.0f), coordinate(2.0f)};
        if (step % 40 == 7) {
            c = unusual[static_cast<std::size_t>(step / 40) % std::size(unusual)];
        }
        for (float radius : {1.0f, 0.5f, 2.5f, 0.0f, inf}) {
            ASSERT_EQ(store.firstWithin(c, radius), scanFirstWithin(centres, c, radius))
                << "step " << step << " radius " << radius;
        }
        const int s = store.firstWithin(c, 1.0f);
        if (s == -1) {
            store.append(loopAt(c, step));
            centres.push_back(c);
        } else if (engine() % 2 == 0) {
            store.replace(s, loopAt(c, step));
            centres[static_cast<std::size_t>(s)] = c;
        }
    }
    ASSERT_EQ(store.size(), static_cast<int>(centres.size()));
    EXPECT_GT(store.size(), 100);
}
