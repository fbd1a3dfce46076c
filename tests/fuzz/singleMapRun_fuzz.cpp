// A whole quick single-map run on a fuzzed map file with a fixed mesh of 120 points on a sphere.
// The point count is the file's line count (at most 48), as a front end would pass it. A first
// line starting with '#' may set the analysis options (cycle length, jump, distances, velocity
// limits, loop limits, shift, mapping system, focal search, graph files).
#include "fuzz/fuzzSupport.h"
#include "fuzz/runSupport.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int maxPoints = 48;

const std::vector<std::string> optionNames = {
    "period",  "jump",  "distance", "cvmin", "cvmax", "minarrows",  "variance", "intervar",
    "coresep", "shift", "mode",     "focal", "graph", "silenttime", "focalth",
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::silenceStandardOutput();
    fuzz_support::runRoot(maxPoints);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz_support::RunInput input = fuzz_support::splitRunInput(
        std::string_view(reinterpret_cast<const char*>(data), size), optionNames);
    const int aop = std::clamp(fuzz_support::lineCount(input.file), 1, maxPoints);
    std::vector<std::string> args = {
        "--aop", std::to_string(aop), "--latfile", "map.txt",    "--period", "200", "--quick",
        "1",     "--shift",           "0",         "--distance", "12"};
    args.insert(args.end(), input.options.begin(), input.options.end());
    fuzz_support::runOnInput(input.file, "map.txt", args);
    return 0;
}
