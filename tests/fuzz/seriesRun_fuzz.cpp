// A whole time-series run with fronts on a fuzzed series file with a fixed mesh of 120 points on
// a sphere, over the windows 0, 80 and 160 on one worker thread. The point count is the file's
// line count (at most 48). A first line starting with '#' may set the analysis options (jump,
// distance, velocity limits, loop limits, fronts, focal search, graph files).
#include "fuzz/fuzzSupport.h"
#include "fuzz/runSupport.h"

#include <algorithm>
#include <omp.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int maxPoints = 48;

const std::vector<std::string> optionNames = {
    "jump",     "distance", "cvmin", "cvmax", "minarrows", "variance",
    "intervar", "coresep",  "mode",  "front", "focal",     "graph",
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One worker: the window loop's threads would only wait for each other on inputs this small.
    omp_set_num_threads(1);
    fuzz_support::silenceStandardOutput();
    fuzz_support::runRoot(maxPoints);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz_support::RunInput input = fuzz_support::splitRunInput(
        std::string_view(reinterpret_cast<const char*>(data), size), optionNames);
    const int aop = std::clamp(fuzz_support::lineCount(input.file), 1, maxPoints);
    const std::string name = "LAT_p" + std::to_string(aop) + ".txt";
    std::vector<std::string> args = {"--aop",      std::to_string(aop),
                                     "--latfile",  name,
                                     "--start",    "0",
                                     "--end",      "160",
                                     "--step",     "80",
                                     "--front",    "1",
                                     "--distance", "12"};
    args.insert(args.end(), input.options.begin(), input.options.end());
    fuzz_support::runOnInput(input.file, name, args);
    return 0;
}
