#pragma once

#include <functional>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

// Looks on while a pipeline runs its stages, for the benchmark, which times each stage. The
// pipelines run the same with or without one. run() must call `work` exactly once; the window
// stages of a time series call it from the worker threads, several at once.
class StageObserver {
public:
    virtual ~StageObserver() = default;
    virtual void run(std::string_view stage, const std::function<void()>& work) = 0;
};

// The error of a stage that ran out of memory, naming the stage.
[[noreturn]] void outOfMemoryIn(std::string_view stage);

// `work()` as the stage `name`, watched by `observer` when there is one; returns what work
// returns. Memory running out in the stage ends the run with an error that names the stage.
template <typename Work>
decltype(auto) inStage(StageObserver* observer, std::string_view name, Work&& work) {
    using Result = std::invoke_result_t<Work&>;
    try {
        if (observer == nullptr) {
            return std::forward<Work>(work)();
        }
        if constexpr (std::is_void_v<Result>) {
            observer->run(name, [&] { work(); });
        } else {
            std::optional<Result> result;
            observer->run(name, [&] { result.emplace(work()); });
            return Result(std::move(*result));
        }
    } catch (const std::bad_alloc&) {
        outOfMemoryIn(name);
    }
}
