#include "core/disjointSets.h"

#include <gtest/gtest.h>

namespace {

// Joined in any order, a set's root is its lowest item; items never joined stay apart.
TEST(DisjointSets, aSetsRootIsItsLowestItemWhateverTheOrderOfTheJoins) {
    DisjointSets sets(8);
    sets.join(6, 4);
    sets.join(7, 6);
    sets.join(5, 2);
    sets.join(4, 5);
    for (const int v : {2, 4, 5, 6, 7}) {
        EXPECT_EQ(sets.find(v), 2) << v;
    }
    for (const int v : {0, 1, 3}) {
        EXPECT_EQ(sets.find(v), v);
    }
}

} // namespace
