#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <omp.h>
#include <optional>
#include <utility>
#include <vector>

// The steps 0..count-1 of a loop whose work is independent but whose effects must come in order.
// `work(k)` runs on the OpenMP threads, several steps at once, and must only read shared state;
// `replay(k, result)` then runs for every step one at a time in increasing k, exactly as a
// sequential loop would run them, so whatever it logs, stores or writes comes out the same for
// any thread count. A step's result lives from its work to its replay only.
//
// An exception from the work or the replay of step k stops the loop as a sequential one would:
// no step after k is replayed, and the exception is rethrown to the caller once the threads are
// done. `workers` above 0 caps the threads at that many (the memory of the steps' results).
//
// No thread waits for its turn: a finished step leaves its result, and whichever thread finds
// the next step to replay ready replays it and every ready step after it, on the thread it runs
// on. At most as many steps as threads are worked on or waiting for their replay at any time (as
// many results as a loop that held each thread's until its turn); a thread that would start a
// step beyond that sleeps on a condition variable, giving its processor to the others, until the
// replays catch up.
template <typename Work, typename Replay>
void forEachInOrder(std::int64_t count, Work work, Replay replay, int workers = 0) {
    using Result = decltype(work(std::int64_t{0}));
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr error;
        bool ready = false;
    };
    const int threads = workers > 0 ? workers : omp_get_max_threads();
    const auto window = static_cast<std::int64_t>(threads > 0 ? threads : 1);
    std::vector<Slot> slots(static_cast<std::size_t>(window));
    std::mutex lock;
    std::condition_variable caughtUp;
    std::int64_t nextClaim = 0;
    std::int64_t nextReplay = 0;
    bool draining = false;
    std::exception_ptr failure;
    const auto slotOf = [&](std::int64_t k) -> Slot& {
        return slots[static_cast<std::size_t>(k % window)];
    };

    // The next step to work on, or -1 when there is none (all claimed, or a step failed).
    const auto claim = [&]() -> std::int64_t {
        std::unique_lock<std::mutex> hold(lock);
        if (failure || nextClaim >= count) {
            return -1;
        }
        const std::int64_t k = nextClaim++;
        caughtUp.wait(hold, [&] { return failure || k < nextReplay + window; });
        return failure ? -1 : k;
    };
    // Marks step k done (its slot filled), then replays whatever is ready unless another thread
    // does. The slot of a step belongs to the thread that works on it until it is marked, and to
    // the thread that replays it until the replay is over: a step that could reuse it is claimed
    // only after that.
    const auto finish = [&](std::int64_t k) {
        std::unique_lock<std::mutex> hold(lock);
        slotOf(k).ready = true;
        if (draining) {
            return;
        }
        draining = true;
        while (!failure && nextReplay < count && slotOf(nextReplay).ready) {
            const std::int64_t step = nextReplay;
            Slot& next = slotOf(step);
            hold.unlock();
            std::exception_ptr failed = next.error;
            if (!failed) {
                try {
                    replay(step, std::move(*next.result));
                } catch (...) {
                    failed = std::current_exception();
                }
            }
            next.result.reset();
            next.error = nullptr;
            next.ready = false;
            hold.lock();
            if (failed) {
                failure = failed;
            }
            ++nextReplay;
            caughtUp.notify_all();
        }
        draining = false;
    };

#pragma omp parallel num_threads(threads)
    {
        for (std::int64_t k = claim(); k >= 0; k = claim()) {
            Slot& slot = slotOf(k);
            try {
                slot.result.emplace(work(k));
            } catch (...) {
                slot.error = std::current_exception();
            }
            finish(k);
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Carries the first exception of an OpenMP region out of it: an exception that leaves a region
// ends the program, and a thread that left early would leave the others waiting at the region's
// worksharing constructs and barriers. Inside the region every piece of work (the per-thread
// buffers as well as each step) runs through run(), which does nothing once any thread has
// failed; after the region, rethrow() throws the exception on the calling thread.
class RegionFailure {
public:
    template <typename Work>
    void run(Work&& work) noexcept {
        if (failed_.load(std::memory_order_relaxed)) {
            return;
        }
        try {
            work();
        } catch (...) {
            const std::lock_guard<std::mutex> hold(lock_);
            if (!error_) {
                error_ = std::current_exception();
            }
            failed_.store(true, std::memory_order_relaxed);
        }
    }
    void rethrow() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

private:
    std::atomic<bool> failed_{false};
    std::mutex lock_;
    std::exception_ptr error_;
};

namespace parallel_detail {
// The threads of the open OuterLoop that have no step left and wait at its end.
inline std::atomic<int> waitingThreads{0};
} // namespace parallel_detail

// An outer parallel loop whose steps run their own parallelFor (the windows of a time series).
// While every thread has a step of its own, a parallelFor inside a step runs on that step's
// thread alone. Once a thread has no step left it calls `waitForOthers()` and goes to the end of
// the parallel region; from then on a parallelFor inside a step still running hands its chunks
// out as tasks, which the waiting threads take while they wait. One outer loop at a time.
class OuterLoop {
public:
    OuterLoop() { parallel_detail::waitingThreads.store(0); }
    OuterLoop(const OuterLoop&) = delete;
    OuterLoop& operator=(const OuterLoop&) = delete;
    ~OuterLoop() { parallel_detail::waitingThreads.store(0); }
    // Called by a thread of the region when it has taken its last step.
    void waitForOthers() { parallel_detail::waitingThreads.fetch_add(1); }
};

// The most threads a run may be given: beyond this the threads' stacks alone would take more
// memory than a run of any size.
inline constexpr int maxThreads = 1024;

// Lets the parallel regions opened from here on use `threads` threads; 0 leaves the OpenMP
// default (as many as the machine has cores, or OMP_NUM_THREADS).
inline void useThreads(int threads) {
    if (threads > 0) {
        omp_set_num_threads(threads);
    }
}

// Whether parallelFor called here would share its steps among more than one thread.
inline bool parallelForSpreads() {
    if (omp_in_parallel()) {
        return parallel_detail::waitingThreads.load(std::memory_order_relaxed) > 0;
    }
    return omp_get_max_threads() > 1;
}

// Runs `body(k)` for k = 0..count-1 on the OpenMP threads, `chunk` steps at a time to whichever
// thread is free. Inside a parallel region (a time-series window) it runs on the calling thread
// alone, or as tasks for the threads waiting at the region's end once an OuterLoop has some.
// The bodies must be independent of each other. An exception stops the steps not yet begun, and
// the one of the lowest failed step reaches the caller once the threads are done.
template <typename Body>
void parallelFor(std::int64_t count, std::int64_t chunk, Body body) {
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::int64_t failedStep = count;
    std::exception_ptr failure;
    const auto step = [&](std::int64_t k) {
        if (failed.load(std::memory_order_relaxed)) {
            return;
        }
        try {
            body(k);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(lock);
            if (k < failedStep) {
                failedStep = k;
                failure = std::current_exception();
            }
            failed.store(true, std::memory_order_relaxed);
        }
    };
    if (!omp_in_parallel()) {
#pragma omp parallel for schedule(dynamic, chunk)
        for (std::int64_t k = 0; k < count; ++k) {
            step(k);
        }
    } else if (parallelForSpreads()) {
        // A task per chunk; the group's end waits for all of them, and the calling thread runs
        // them too.
        const std::int64_t size = chunk > 0 ? chunk : 1;
#pragma omp taskgroup
        {
            for (std::int64_t begin = 0; begin < count; begin += size) {
                const std::int64_t end = count - begin > size ? begin + size : count;
#pragma omp task default(shared) firstprivate(begin, end)
                for (std::int64_t k = begin; k < end; ++k) {
                    step(k);
                }
            }
        }
    } else {
        for (std::int64_t k = 0; k < count; ++k) {
            step(k);
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}
