#include "core/parallel.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <omp.h>
#include <stdexcept>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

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

namespace {

// A result that counts how many of its kind hold a step at once (a moved-from one holds none).
class CountedResult {
public:
    explicit CountedResult(std::int64_t k) : k_(k) { enter(); }
    CountedResult(CountedResult&& other) noexcept : k_(other.k_), holds_(other.holds_) {
        other.holds_ = false;
    }
    CountedResult(const CountedResult&) = delete;
    CountedResult& operator=(const CountedResult&) = delete;
    CountedResult& operator=(CountedResult&&) = delete;
    ~CountedResult() {
        if (holds_) {
            --alive;
        }
    }
    std::int64_t step() const { return k_; }

    static inline std::atomic<int> alive{0};
    static inline std::atomic<int> most{0};

private:
    static void enter() {
        const int now = ++alive;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    }
    std::int64_t k_;
    bool holds_ = true;
};

} // namespace

TEST(ForEachInOrder, holdsNoMoreResultsThanWorkersWhileAnEarlyStepIsSlow) {
    // Step 0 takes long: the other workers go on with the next steps, but never hold more
    // results than there are workers, and the replays still come in order.
    omp_set_num_threads(4);
    for (const int workers : {2, 4}) {
        SCOPED_TRACE(workers);
        CountedResult::most = 0;
        std::vector<std::int64_t> order;
        std::atomic<int> started{0};
        forEachInOrder(
            40,
            [&](std::int64_t k) {
                ++started;
                std::this_thread::sleep_for(std::chrono::milliseconds(k == 0 ? 40 : 1));
                return CountedResult(k);
            },
            [&](std::int64_t k, CountedResult result) {
                EXPECT_EQ(result.step(), k);
                if (k == 0) {
                    // No step beyond the window starts before step 0 is replayed.
                    EXPECT_LE(started.load(), workers);
                }
                order.push_back(k);
            },
            workers);
        EXPECT_EQ(CountedResult::alive.load(), 0);
        EXPECT_LE(CountedResult::most.load(), workers);
        ASSERT_EQ(order.size(), 40u);
        for (std::size_t k = 0; k < order.size(); ++k) {
            EXPECT_EQ(order[k], static_cast<std::int64_t>(k));
        }
    }
}

#ifndef _WIN32
// The processor time of the process is read from getrusage, which Windows lacks.
namespace {

// CPU seconds the process has used so far, on every thread.
double processCpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

} // namespace

TEST(ForEachInOrder, threadsWaitingForTheirTurnGiveTheirProcessorsAway) {
    // Every even step sleeps 4 ms, every odd one returns at once: the workers on odd steps
    // keep waiting for the replay of the step before. A wait that spins, even briefly before it
    // sleeps, costs about the whole 0.2 s of sleep per waiting worker; a sleeping one next to
    // nothing.
    omp_set_num_threads(4);
    std::vector<std::int64_t> order;
    const double before = processCpuSeconds();
    forEachInOrder(
        100,
        [&](std::int64_t k) {
            if (k % 2 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
            return k;
        },
        [&](std::int64_t k, std::int64_t result) {
            EXPECT_EQ(result, k);
            order.push_back(k);
        },
        4);
    const double used = processCpuSeconds() - before;
    EXPECT_LT(used, 0.08);
    EXPECT_EQ(order.size(), 100u);
}
#endif
