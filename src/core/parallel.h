#pragma once

#include <cstdint>
#include <exception>
#include <omp.h>
#include <optional>
#include <utility>

// The steps 0..count-1 of a loop whose work is independent but whose effects must come in order.
// `work(k)` runs on the OpenMP threads, several steps at once, and must only read shared state;
// `replay(k, result)` then runs for every step one at a time in increasing k, exactly as a
// sequential loop would run them, so whatever it logs, stores or writes comes out the same for
// any thread count. A step's result lives from its work to its replay only.
//
// An exception from the work or the replay of step k stops the loop as a sequential one would:
// no step after k is replayed, and the exception is rethrown to the caller once the threads are
// done. `workers` above 0 caps the threads at that many (the memory of the steps' results).
template <typename Work, typename Replay>
void forEachInOrder(std::int64_t count, Work work, Replay replay, int workers = 0) {
    using Result = decltype(work(std::int64_t{0}));
    std::exception_ptr failure;
    bool failed = false;
    const int threads = workers > 0 ? workers : omp_get_max_threads();
#pragma omp parallel for ordered schedule(dynamic, 1) num_threads(threads)
    for (std::int64_t k = 0; k < count; ++k) {
        std::optional<Result> result;
        std::exception_ptr error;
        bool skip = false;
        // A failure is only recorded by a replay, which comes after the work of every earlier
        // step: a step skipped here lies after the failed one and is never replayed.
#pragma omp atomic read
        skip = failed;
        if (!skip) {
            try {
                result.emplace(work(k));
            } catch (...) {
                error = std::current_exception();
            }
        }
#pragma omp ordered
        {
            if (!failure) {
                if (error) {
                    failure = error;
                } else if (result) {
                    try {
                        replay(k, std::move(*result));
                    } catch (...) {
                        failure = std::current_exception();
                    }
                }
                if (failure) {
#pragma omp atomic write
                    failed = true;
                }
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}
