// The input readers and the line check before them on one fuzzed file, with a point count taken
// from the file's size. Checks what every caller relies on: exactly `aop` rows, rows without a
// line keep their fill values, every series row ends with a free -1 slot, every coordinate read
// is finite, and the line check passes exactly when every row got its line. Checks the grammar
// too: the mesh reader makes the same points (or the same error) as the map reader, and the file
// with every space after a line's first " : " widened to a run of spaces and tabs reads exactly
// as the file itself (the same points bit for bit, the same error, the same log).
#include "core/error.h"
#include "fuzz/fuzzSupport.h"
#include "input/pointFiles.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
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

bool finite(const float* row, int count) {
    for (int k = 0; k < count; ++k) {
        if (!std::isfinite(row[k])) {
            return false;
        }
    }
    return true;
}

// The floats at `a` and `b` bit for bit (memcmp must not see the null data of empty arrays).
bool sameBits(const float* a, const float* b, std::size_t count) {
    return count == 0 || std::memcmp(a, b, count * sizeof(float)) == 0;
}

bool sameBits(const Array2D<float>& a, const Array2D<float>& b) {
    return a.rows() == b.rows() && a.cols() == b.cols() &&
           sameBits(a.data(), b.data(),
                    static_cast<std::size_t>(a.rows()) * static_cast<std::size_t>(a.cols()));
}

bool sameBits(const MapPoints& a, const MapPoints& b) {
    return sameBits(a.coords, b.coords) && a.times.size() == b.times.size() &&
           sameBits(a.times.data(), b.times.data(), a.times.size());
}

bool sameBits(const SeriesPoints& a, const SeriesPoints& b) {
    return sameBits(a.coords, b.coords) && sameBits(a.series, b.series);
}

// What one reader made of a file: its points or the message it stopped with, and its log.
template <typename Points>
struct Outcome {
    std::optional<PointsRead<Points>> read;
    std::string error;
    std::string logged;
};

template <typename Points, typename Reader>
Outcome<Points> outcomeOf(Reader reader, const std::string& path, int aop) {
    MemorySink logged;
    const Log log(logged);
    Outcome<Points> outcome;
    try {
        outcome.read = reader(path, aop, log);
    } catch (const RunError& e) {
        check(e.status() == exitData);
        outcome.error = e.what();
    }
    outcome.logged = logged.text();
    return outcome;
}

template <typename Points>
bool samePoints(const Outcome<Points>& a, const Outcome<Points>& b) {
    if (a.read.has_value() != b.read.has_value() || a.error != b.error) {
        return false;
    }
    return !a.read ||
           (a.read->linesRead == b.read->linesRead && sameBits(a.read->points, b.read->points));
}

// `text` with every space after the first " : " of a line replaced by " \t ".
std::string widened(std::string_view text) {
    std::string result;
    bool inNumbers = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            inNumbers = false;
        } else if (inNumbers && c == ' ') {
            result += " \t ";
            continue;
        } else if (c == ' ' && i >= 2 && text.substr(i - 2, 2) == " :") {
            inNumbers = true;
        }
        result += c;
    }
    return result;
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
    bool everyPointHasALine = false;
    try {
        MemorySink logged;
        requirePointLines(inputPath, aop, "map file", Log(logged));
        everyPointHasALine = true;
    } catch (const RunError& e) {
        check(e.status() == exitData);
    }

    const auto map = outcomeOf<MapPoints>(readMapPoints, inputPath, aop);
    if (map.read) {
        const MapPoints& points = map.read->points;
        const int parsed = map.read->linesRead;
        check(points.count() == aop && points.times.size() == static_cast<std::size_t>(aop) &&
              parsed >= 0 && parsed <= aop);
        check(everyPointHasALine == (parsed == aop && aop > 0));
        for (int i = 0; i < aop; ++i) {
            check(i < parsed ? finite(points.coords[i], 3)
                             : untouched(points.coords[i], 3) &&
                                   points.times[static_cast<std::size_t>(i)] == -1.0f);
        }
    }
    const auto mesh = outcomeOf<MapPoints>(readMeshPoints, inputPath, aop);
    check(samePoints(mesh, map));

    const auto series = outcomeOf<SeriesPoints>(readSeriesPoints, inputPath, aop);
    if (series.read) {
        const SeriesPoints& points = series.read->points;
        const int parsed = series.read->linesRead;
        check(points.count() == aop && points.series.rows() == aop && parsed >= 0 && parsed <= aop);
        for (int i = 0; i < aop; ++i) {
            check(points.series[i][seriesLength - 1] == -1.0f);
            check(i < parsed ? finite(points.coords[i], 3)
                             : untouched(points.coords[i], 3) &&
                                   untouched(points.series[i], seriesLength));
        }
    }
    // The same file with its blanks widened, under the same path so that messages compare.
    fuzz_support::writeFile(inputPath, widened(text));
    const auto widenedMap = outcomeOf<MapPoints>(readMapPoints, inputPath, aop);
    check(samePoints(widenedMap, map) && widenedMap.logged == map.logged);
    const auto widenedSeries = outcomeOf<SeriesPoints>(readSeriesPoints, inputPath, aop);
    check(samePoints(widenedSeries, series) && widenedSeries.logged == series.logged);
    return 0;
}
