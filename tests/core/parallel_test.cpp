#include "core/parallel.h"

#include <chrono>
#include <gtest/gtest.h>
#include <omp.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Later steps work less, so on several threads they finish first.
int slowSquare(std::int64_t k, std::int64_t count) {
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (count - k)));
    return static_cast<int>(k * k);
}

} // namespace

TEST(ForEachInOrder, replaysEveryStepInOrderWithItsOwnResult) {
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        const std::int64_t count = 24;
        std::vector<std::int64_t> order;
        std::vector<int> results;
        forEachInOrder(
            count, [&](std::int64_t k) { return slowSquare(k, count); },
            [&](std::int64_t k, int result) {
                order.push_back(k);
                results.push_back(result);
            });
        ASSERT_EQ(order.size(), static_cast<std::size_t>(count)) << threads;
        for (std::int64_t k = 0; k < count; ++k) {
            EXPECT_EQ(order[static_cast<std::size_t>(k)], k) << threads;
            EXPECT_EQ(results[static_cast<std::size_t>(k)], k * k) << threads;
        }
    }
}

TEST(ForEachInOrder, aFailureStopsTheReplaysAfterItsStepAndReachesTheCaller) {
    omp_set_num_threads(4);
    const std::int64_t count = 16;
    // A failing work step: the steps before it are replayed, none after it.
    std::vector<std::int64_t> replayed;
    EXPECT_THROW(forEachInOrder(
                     count,
                     [&](std::int64_t k) {
                         if (k == 5) {
                             throw std::runtime_error("work");
                         }
                         return slowSquare(k, count);
                     },
                     [&](std::int64_t k, int) { replayed.push_back(k); }),
                 std::runtime_error);
    EXPECT_EQ(replayed, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    // A failing replay: its step is the last one replayed.
    replayed.clear();
    EXPECT_THROW(forEachInOrder(
                     count, [&](std::int64_t k) { return slowSquare(k, count); },
                     [&](std::int64_t k, int) {
                         replayed.push_back(k);
                         if (k == 2) {
                             throw std::logic_error("replay");
                         }
                     }),
                 std::logic_error);
    EXPECT_EQ(replayed, (std::vector<std::int64_t>{0, 1, 2}));
}
