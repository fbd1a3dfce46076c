// Memory running out while an input file is read must reach the pipeline as std::bad_alloc,
// which reports it as out of memory in the reading stage, not be taken by the stream as the end
// of the file (which made a map read as "No point could be read from the map file").
//
// This test program replaces the global operator new: while a test arms it, an allocation above
// a size fails as it would on a machine without memory left. Unarmed, it only calls malloc.
#include "core/error.h"
#include "input/lineCount.h"
#include "input/pointFiles.h"
#include "input/triangleFile.h"
#include "support/testSupport.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<std::size_t> failAbove{0};

} // namespace

void* operator new(std::size_t size) {
    const std::size_t limit = failAbove.load(std::memory_order_relaxed);
    if (limit != 0 && size > limit) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

using testing_support::CapturedLog;
using testing_support::TempDir;

// While it lives, an allocation of more than `bytes` fails.
class MemoryLimit {
public:
    explicit MemoryLimit(std::size_t bytes) { failAbove = bytes; }
    ~MemoryLimit() { failAbove = 0; }
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;
};

TEST(OutOfMemory, memoryRunningOutInALineReachesTheCaller) {
    TempDir dir;
    // A line of 3 MB (within the bound of a line) that cannot be held under a 1 MB limit.
    const std::string tail(std::size_t{3} << 20, ' ');
    const std::string map = dir.write("map.txt", "0 : 1 2 3 4" + tail + "\n");
    const std::string triangles = dir.write("triangles.txt", "0 1 2" + tail + "\n");
    CapturedLog captured;
    const std::vector<std::pair<const char*, std::function<void()>>> readers = {
        {"countLines", [&] { countLines(map); }},
        {"requirePointLines", [&] { requirePointLines(map, 1, "map file", captured.log()); }},
        {"readMapPoints", [&] { readMapPoints(map, 1, captured.log()); }},
        {"readSeriesPoints", [&] { readSeriesPoints(map, 1, captured.log()); }},
        {"readMeshPoints", [&] { readMeshPoints(map, 1, captured.log()); }},
        {"readTriangleFile", [&] { readTriangleFile(triangles, 6); }},
    };
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        bool outOfMemory = false;
        std::string other;
        {
            const MemoryLimit limit(std::size_t{1} << 20);
            try {
                read();
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            } catch (const std::exception& e) {
                other = e.what();
            }
        }
        EXPECT_TRUE(outOfMemory) << (other.empty() ? "no exception" : other);
    }
    EXPECT_EQ(captured.text(), "");
    // Without the limit the same files are read.
    EXPECT_EQ(countLines(map), 1);
    EXPECT_EQ(readMapPoints(map, 1, captured.log()).points.times[0], 4);
}

} // namespace
