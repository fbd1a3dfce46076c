#include "core/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <omp.h>
#include <stdexcept>
#include <string>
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

// Runs `alone` on thread 0 of a region of four while the other three still run a step of their
// own, then, once the other three wait at the region's end, `helped`.
template <typename Alone, typename Helped>
void onFirstOfFourThreads(Alone alone, Helped helped) {
    omp_set_num_threads(4);
    OuterLoop outer;
#pragma omp parallel num_threads(4)
    {
        if (omp_get_thread_num() == 0) {
            alone();
        }
#pragma omp barrier
        if (omp_get_thread_num() != 0) {
            outer.waitForOthers();
        } else {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!parallelForSpreads() && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::yield();
            }
            helped();
        }
    }
}

} // namespace

TEST(ParallelFor, insideAnOuterLoopTheWaitingThreadsTakeSteps) {
    const std::int64_t count = 64;
    bool spreadAlone = true;
    std::vector<int> aloneThreads(16, -1);
    bool spreadHelped = false;
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
    std::vector<int> helpedThreads(static_cast<std::size_t>(count), -1);
    onFirstOfFourThreads(
        [&] {
            // No thread waits yet: the steps run on the calling thread, one after the other.
            spreadAlone = parallelForSpreads();
            parallelFor(16, 1, [&](std::int64_t k) {
                aloneThreads[static_cast<std::size_t>(k)] = omp_get_thread_num();
            });
        },
        [&] {
            spreadHelped = parallelForSpreads();
            parallelFor(count, 1, [&](std::int64_t k) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                runs[static_cast<std::size_t>(k)].fetch_add(1);
                helpedThreads[static_cast<std::size_t>(k)] = omp_get_thread_num();
            });
        });
    EXPECT_FALSE(spreadAlone);
    EXPECT_EQ(aloneThreads, std::vector<int>(16, 0));
    EXPECT_TRUE(spreadHelped);
    for (std::int64_t k = 0; k < count; ++k) {
        EXPECT_EQ(runs[static_cast<std::size_t>(k)].load(), 1) << "step " << k;
    }
    EXPECT_GT(
        std::count_if(helpedThreads.begin(), helpedThreads.end(), [](int t) { return t != 0; }), 0);
    // The loop is over: a region without an outer loop runs its steps alone again.
#pragma omp parallel num_threads(2)
    { EXPECT_FALSE(parallelForSpreads()); }
}

TEST(ParallelFor, theFailureOfTheLowestStepReachesTheCallerFromTheTasks) {
    for (const bool helped : {false, true}) {
        std::string caught;
        const auto failing = [&] {
            try {
                parallelFor(64, 1, [](std::int64_t k) {
                    if (k == 40 || k == 10) {
                        throw std::runtime_error("step " + std::to_string(k));
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                });
            } catch (const std::runtime_error& e) {
                caught = e.what();
            }
        };
        if (helped) {
            onFirstOfFourThreads([] {}, failing);
        } else {
            omp_set_num_threads(4);
            failing();
        }
        EXPECT_EQ(caught, "step 10") << (helped ? "inside an outer loop" : "alone");
    }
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
