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
    bool everyPointHasALine = false;
    try {
        requirePointLines(inputPath, aop, "map file");
        everyPointHasALine = true;
    } catch (const RunError& e) {
        check(e.status() == exitData);
    }
    try {
        int parsed = -1;
        const NodeListReg map = inputToListReg(inputPath, aop, &parsed);
        check(map.getSize() == aop && parsed >= 0 && parsed <= aop);
        check(everyPointHasALine == (parsed == aop && aop > 0));
        for (int i = parsed; i < aop; ++i) {
            check(untouched(map.getCoord(i), 3) && map.getLat(i) == -1.0f);
        }
    } catch (const RunError& e) {
        check(e.status() == exitData);
    }
    try {
        int parsed = -1;
        const NodeListIrr series = inputToListIrr(inputPath, aop, &parsed);
        check(series.getSize() == aop && parsed >= 0 && parsed <= aop);
        for (int i = 0; i < aop; ++i) {
            check(series.getLats(i)[seriesLength - 1] == -1.0f);
            if (i >= parsed) {
                check(untouched(series.getCoord(i), 3) &&
                      untouched(series.getLats(i), seriesLength));
            }
        }
    } catch (const RunError& e) {
        check(e.status() == exitData);
    }
    return 0;
}
