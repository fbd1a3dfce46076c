// Runs at the sizes clinical maps reach: they must complete, in order, without a sanitizer report
// (the sanitizers write their reports to standard error).
#include "support/testSupport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::runEngine;
using testing_support::RunResult;
using testing_support::runTool;
using testing_support::TempDir;

// Generates a case under `dir` and returns the engine options that analyse it.
std::vector<std::string> generated(const TempDir& dir, const std::vector<std::string>& settings) {
    std::vector<std::string> args = {"--out", dir.path().string()};
    args.insert(args.end(), settings.begin(), settings.end());
    const RunResult made = runTool("generate_case", args);
    EXPECT_EQ(made.status, 0) << made.err;
    fs::create_directories(dir.path() / "output");
    std::vector<std::string> options;
    std::istringstream command(readFile(dir.path() / "command.txt"));
    for (std::string line; std::getline(command, line);) {
        options.push_back(line);
    }
    options.insert(options.end(), {"--root", dir.path().string()});
    return options;
}

TEST(Stress, aSingleMapOfTwentyThousandPointsOnAFiftyThousandVertexMeshCompletes) {
#ifdef KAVRO_SANITIZED
    GTEST_SKIP() << "runs in the build without sanitizers";
#endif
    TempDir dir;
    const auto options = generated(
        dir, {"--points", "20000", "--radius", "40", "--spacing", "0.616", "--seed", "4"});
    const std::string mesh = readFile(dir.path() / "input/LAT_mesh_p20000.txt");
    ASSERT_GE(std::count(mesh.begin(), mesh.end(), '\n'), 50000);
    const RunResult run = runEngine(options, {}, std::chrono::seconds{900});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("[ERROR]"), std::string::npos);
    EXPECT_FALSE(readFile(dir.path() / "output/result_loops_t0.csv").empty());
}

TEST(Stress, aTimeSeriesOfTwoThousandPointsWithFrontsCompletes) {
    TempDir dir;
    const auto options = generated(dir, {"--points", "2000", "--series", "1", "--seed", "4"});
    const RunResult run = runEngine(options, {}, std::chrono::seconds{900});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("[ERROR]"), std::string::npos);
    // Every window of 0, 55, ..., 660 left its results and fronts.
    for (int t = 0; t <= 660; t += 55) {
        SCOPED_TRACE(t);
        const std::string time = std::to_string(t);
        for (const std::string& name :
             {"result_loops_t" + time + ".csv", "result_focal_t" + time + ".csv",
              "front_t" + time + "_p2000.csv", "loopband_t" + time + "_p2000.csv",
              "roc_t" + time + "_p2000.txt"}) {
            EXPECT_TRUE(fs::exists(dir.path() / "output" / name)) << name;
        }
    }
    EXPECT_FALSE(readFile(dir.path() / "output/result_loops_t0.csv").empty());
}

} // namespace
