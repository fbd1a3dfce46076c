// Both input readers and the line check before them on one fuzzed file, with a point count taken
// from the file's size. Checks what every caller relies on: exactly `aop` rows, rows without a
// line keep their fill values, every series row ends with a free -1 slot, and the line check
// passes exactly when every row got its line.
#include "core/error.h"
#include "fuzz/fuzzSupport.h"
#include "input/pointFiles.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string inputPath;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool untouched(const float* row, int count) {
    for (int k = 0; k < count; ++k) {
        if (row[k] != -1.0f) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::silenceStandardOutput();
    inputPath = fuzz_support::scratchFolder() + "/points.txt";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz_support::writeFile(inputPath, text);
    const int aop = static_cast<int>(size % 24);
    MemorySink logged;
    const Log log(logged);
    bool everyPointHasALine = false;
    try {
        requirePointLines(inputPath, aop, "map file", log);
        everyPointHasALine = true;
    } catch (const RunError& e) {
        check(e.status() == exitData);
    }
    try {
        const PointsRead<MapPoints> read = readMapPoints(inputPath, aop, log);
        const MapPoints& map = read.points;
        const int parsed = read.linesRead;
        check(map.count() == aop && map.times.size() == static_cast<std::size_t>(aop) &&
              parsed >= 0 && parsed <= aop);
        check(everyPointHasALine == (parsed == aop && aop > 0));
        for (int i = parsed; i < aop; ++i) {
            check(untouched(map.coords[i], 3) && map.times[static_cast<std::size_t>(i)] == -1.0f);
        }
    } catch (const RunError& e) {
        check(e.status() == exitData);
    }
    try {
        const PointsRead<SeriesPoints> read = readSeriesPoints(inputPath, aop, log);
        const SeriesPoints& series = read.points;
        const int parsed = read.linesRead;
        check(series.count() == aop && series.series.rows() == aop && parsed >= 0 && parsed <= aop);
        for (int i = 0; i < aop; ++i) {
            check(series.series[i][seriesLength - 1] == -1.0f);
            if (i >= parsed) {
                check(untouched(series.coords[i], 3) && untouched(series.series[i], seriesLength));
            }
        }
    } catch (const RunError& e) {
        check(e.status() == exitData);
    }
    return 0;
}
