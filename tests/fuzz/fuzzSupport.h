#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The entry points every fuzz target defines. libFuzzer calls them; the replay program of the
// normal build calls them on every file of the corpus and regression folders.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz_support {

// The engine logs every step to standard output; a fuzz run only wants the fuzzer's own lines.
void silenceStandardOutput();

// A folder of its own under the system's temporary folder, created on the first call and removed
// when the process exits normally (one per process, so parallel fuzz jobs never share files).
const std::string& scratchFolder();

void writeFile(const std::string& path, std::string_view content);

// Points on a sphere of radius 20 around (0, 0, 0), spread evenly (a Fibonacci lattice), in the
// single-map input layout with the time -1: a fixed small mesh for the whole-run targets.
std::string sphereMesh(int points);

// Lines of `data` as the readers count them (a last line without a line feed counts).
int lineCount(std::string_view data);

// Runs the engine's entry point with `args` after the program name; returns its exit status.
int runEngine(const std::vector<std::string>& args);

} // namespace fuzz_support
