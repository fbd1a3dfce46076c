#include "pipeline/memoryPlan.h"

#include "core/error.h"
#include "core/memory.h"

#include <algorithm>
#include <charconv>

int workersThatFit(const MemoryNeed& need, std::uint64_t available, int wanted,
                   const std::string& what, const std::string& cause, const Log& log) {
    const std::uint64_t one = need.shared + need.perWorker;
    if (need.shared > available || one > available) {
        throw RunError(cause + "; " + what + " would need " + memoryText(one) + ", more than the " +
                           memoryText(available) +
                           " of memory the run may use (--max-memory, or what the machine has "
                           "available)",
                       exitData);
    }
    const int workers = std::max(wanted, 1);
    if (need.perWorker == 0) {
        return workers;
    }
    const std::uint64_t fitting = (available - need.shared) / need.perWorker;
    if (fitting >= static_cast<std::uint64_t>(workers)) {
        return workers;
    }
    const int fewer = static_cast<int>(fitting);
    log.warning("Memory for %%i of %%i workers: each needs %%s for %%s beside %%s shared, of "
                "%%s available; the stage runs on %%i",
                fewer, workers, memoryText(need.perWorker), what, memoryText(need.shared),
                memoryText(available), fewer);
    return fewer;
}

std::uint64_t fieldsStageBytes(std::int64_t vertices, std::int64_t points) {
    constexpr std::uint64_t bytesPerVertex = 2048;
    constexpr std::uint64_t bytesPerPoint = 1024;
    return bytesPerVertex * static_cast<std::uint64_t>(std::max<std::int64_t>(vertices, 0)) +
           bytesPerPoint * static_cast<std::uint64_t>(std::max<std::int64_t>(points, 0));
}

std::string neighbourCause(std::int64_t edges, int points, float distance) {
    const std::int64_t average = points > 0 ? edges / points : 0;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, distance).ptr;
    return "On average " + std::to_string(average) + " points lie within --distance " +
           std::string(text, end) + " mm of a point";
}
