#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fuzz_support {

// A root folder with an input folder holding the fixed mesh under every name a run of up to
// `maxPoints` points looks for ("LAT_mesh_p" + n + ".txt"), and an empty output folder.
const std::string& runRoot(int maxPoints);

// A fuzzed input of a whole run: when it starts with '#', its first line holds options of the
// form "--name=value" separated by blanks, of which those named in `allowed` join the run; the
// rest is the input file.
struct RunInput {
    std::vector<std::string> options;
    std::string_view file;
};
RunInput splitRunInput(std::string_view data, const std::vector<std::string>& allowed);

// Writes `file` as the input file `name`, runs the engine with `args` plus --root, and checks
// the state it leaves: a known exit status, no temporary file left in the output folder, and
// nothing written outside it.
void runOnInput(std::string_view file, const std::string& name, std::vector<std::string> args);

} // namespace fuzz_support
