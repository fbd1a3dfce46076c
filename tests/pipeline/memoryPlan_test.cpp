#include "pipeline/memoryPlan.h"
#include "support/testSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::CapturedLog;
using testing_support::RunResult;
using testing_support::TempDir;

constexpr std::uint64_t mb = 1024 * 1024;

TEST(MemoryPlan, workersThatFitBesideTheSharedMemory) {
    struct Case {
        const char* name;
        MemoryNeed need;
        std::uint64_t available;
        int wanted;
        int workers;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"all fit", {100 * mb, 50 * mb}, 1000 * mb, 8, 8, false},
        {"exactly", {100 * mb, 100 * mb}, 500 * mb, 4, 4, false},
        {"fewer", {100 * mb, 100 * mb}, 350 * mb, 8, 2, true},
        {"one", {100 * mb, 100 * mb}, 200 * mb, 8, 1, true},
        {"nothing per worker", {100 * mb, 0}, 100 * mb, 3, 3, false},
        {"no OpenMP threads asked", {0, 10 * mb}, 100 * mb, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog captured;
        EXPECT_EQ(
            workersThatFit(c.need, c.available, c.wanted, "the graphs", "cause", captured.log()),
            c.workers);
        EXPECT_EQ(captured.text().starts_with("[WARNING] Memory for "), c.warned)
            << captured.text();
    }
    CapturedLog captured;
    EXPECT_EQ(
        workersThatFit({100 * mb, 100 * mb}, 350 * mb, 8, "the graphs", "cause", captured.log()),
        2);
    EXPECT_EQ(captured.text(),
              "[WARNING] Memory for 2 of 8 workers: each needs 100 MB for the "
              "graphs beside 100 MB shared, of 350 MB available; the stage runs on "
              "2\n");
}

TEST(MemoryPlan, whatDoesNotFitStopsNamingTheCause) {
    CapturedLog captured;
    EXPECT_RUN_ERROR(workersThatFit({100 * mb, 100 * mb}, 150 * mb, 2, "the graphs",
                                    neighbourCause(3000, 1000, 7.5f), captured.log()),
                     "On average 3 points lie within --distance 7.5 mm of a point; the graphs "
                     "would need 200 MB, more than the 150 MB of memory the run may use "
                     "(--max-memory, or what the machine has available)",
                     exitData);
    EXPECT_RUN_ERROR(workersThatFit({3 * 1024 * mb, 0}, 2 * 1024 * mb, 1, "the neighbour graph",
                                    "cause", captured.log()),
                     "cause; the neighbour graph would need 3.0 GB, more than the 2.0 GB of "
                     "memory the run may use (--max-memory, or what the machine has available)",
                     exitData);
}

// A generated time series whose points all lie within --distance of each other.
std::vector<std::string> denseSeries(const TempDir& dir, const char* points) {
    const RunResult generated =
        testing_support::runTool("generate_case", {"--out", dir.path().string(), "--series", "1",
                                                   "--points", points, "--cycles", "3"});
    EXPECT_EQ(generated.status, 0) << generated.err;
    std::vector<std::string> options;
    std::istringstream command(testing_support::readFile(dir.path() / "command.txt"));
    for (std::string line; std::getline(command, line);) {
        options.push_back(line);
    }
    options.insert(options.end(), {"--root", dir.path().string(), "--distance", "60", "--front",
                                   "0", "--end", "55"});
    return options;
}

std::vector<std::string> with(std::vector<std::string> options, std::vector<std::string> more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

TEST(MemoryPlan, aRunStopsBeforeItsGraphsOutgrowTheMemoryAndRunsOnFewerWorkersWhereTheyFit) {
    const TempDir dir;
    const std::vector<std::string> options = denseSeries(dir, "800");
    // 800 points, 639,200 neighbour edges: about 9.8 MB for the neighbour graph, 20 MB a window.
    const RunResult tiny = testing_support::runEngine(with(options, {"--max-memory", "5"}));
    EXPECT_EQ(tiny.status, 2);
    EXPECT_NE(tiny.out.find("[ERROR] On average 799 points lie within --distance 60 mm of a "
                            "point; the neighbour graph would need 9.8 MB, more than the 5.0 MB of "
                            "memory the run may use"),
              std::string::npos)
        << tiny.out;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "output" / "result_loops_t0.csv"));

    const RunResult small = testing_support::runEngine(with(options, {"--max-memory", "20"}));
    EXPECT_EQ(small.status, 2);
    EXPECT_NE(small.out.find("the neighbour graph with the graphs of a window would need 29 MB"),
              std::string::npos)
        << small.out;

    const RunResult all = testing_support::runEngine(options, {"OMP_NUM_THREADS=4"});
    ASSERT_EQ(all.status, 0) << all.out;
    const std::string loops = testing_support::readFile(dir.path() / "output/result_loops_t55.csv");
    const RunResult fewer =
        testing_support::runEngine(with(options, {"--max-memory", "45"}), {"OMP_NUM_THREADS=4"});
    ASSERT_EQ(fewer.status, 0) << fewer.out;
    EXPECT_NE(fewer.out.find("[WARNING] Memory for 1 of 4 workers: each needs 20 MB for the "
                             "neighbour graph with the graphs of a window beside 9.8 MB shared"),
              std::string::npos)
        << fewer.out;
    EXPECT_EQ(testing_support::readFile(dir.path() / "output/result_loops_t55.csv"), loops);
}

#ifndef KAVRO_SANITIZED
// Memory that runs out all the same (an address-space limit far below what the graphs of 2000
// points need, with --max-memory set above it) ends the run with one error that names the stage.
TEST(MemoryPlan, memoryRunningOutNamesTheStage) {
#ifdef _WIN32
    GTEST_SKIP() << "the limit comes from the POSIX shell's ulimit -v";
#endif
    const TempDir dir;
    std::vector<std::string> args = {"-c", "ulimit -v 100000; exec \"$0\" \"$@\"",
                                     KAVRO_ENGINE_PATH};
    const std::vector<std::string> options =
        with(denseSeries(dir, "2000"), {"--max-memory", "100000"});
    args.insert(args.end(), options.begin(), options.end());
    const RunResult run = testing_support::runProgram("/bin/sh", args, {"OMP_NUM_THREADS=1"});
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_NE(run.out.find("[ERROR] Out of memory in the stage \""), std::string::npos) << run.out;
}

// A fields stage that would need more than --max-memory is left out before it allocates, with a
// warning, and the run completes with the files of the searches as --fields 0 writes them.
TEST(MemoryPlan, aFieldsStageAboveTheLimitIsLeftOut) {
    const std::filesystem::path example =
        std::filesystem::path(KAVRO_SOURCE_DIR) / "examples" / "reentry";
    std::vector<std::string> options;
    std::istringstream command(testing_support::readFile(example / "command.txt"));
    for (std::string line; std::getline(command, line);) {
        options.push_back(line);
    }
    std::map<std::string, std::map<std::string, std::string>> files;
    for (const auto& [name, extra] : std::map<std::string, std::vector<std::string>>{
             {"limited", {"--max-memory", "5"}}, {"without fields", {"--fields", "0"}}}) {
        SCOPED_TRACE(name);
        const TempDir dir;
        std::filesystem::copy(example / "input", dir.path() / "input",
                              std::filesystem::copy_options::recursive);
        const RunResult run =
            testing_support::runEngine(with(with(options, {"--root", dir.path().string()}), extra));
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.find("Top source:"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("[WARNING] The fields stage would need about ") != std::string::npos,
                  name == "limited")
            << run.out;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "output")) {
            const std::string file = entry.path().filename().string();
            if (!testing_support::isRunBookkeeping(file) && file != "summary.json") {
                files[name][file] = testing_support::readFile(entry.path());
            }
        }
    }
    EXPECT_FALSE(files["limited"].contains("fields_t0.csv"));
    EXPECT_EQ(files["limited"], files["without fields"]);
}

// Memory that runs out inside the parallel work of the fields stage (its matrix, the fits, on
// four threads) ends the run in order as well: status 2, the error and a failed record; never
// an abort that leaves the record "running". The limits lie around the stage's peak on the
// focal example, so some runs complete and most stop in the stage.
TEST(MemoryPlan, memoryRunningOutInTheFieldsStageEndsTheRunInOrder) {
#ifdef _WIN32
    GTEST_SKIP() << "the limit comes from the POSIX shell's ulimit -v";
#endif
    const std::filesystem::path example =
        std::filesystem::path(KAVRO_SOURCE_DIR) / "examples" / "focal";
    bool inFields = false;
    for (const char* limit : {"55000", "60000", "65000", "70000"}) {
        SCOPED_TRACE(limit);
        const TempDir dir;
        std::filesystem::copy(example / "input", dir.path() / "input",
                              std::filesystem::copy_options::recursive);
        std::vector<std::string> args = {
            "-c", std::string("ulimit -v ") + limit + "; exec \"$0\" \"$@\"", KAVRO_ENGINE_PATH};
        std::istringstream command(testing_support::readFile(example / "command.txt"));
        for (std::string line; std::getline(command, line);) {
            args.push_back(line);
        }
        args.insert(args.end(), {"--root", dir.path().string()});
        const RunResult run = testing_support::runProgram("/bin/sh", args, {"OMP_NUM_THREADS=4"});
        const std::string record = testing_support::readFile(dir.path() / "output/run.json");
        if (run.status == 0) {
            EXPECT_NE(record.find("\"status\": \"complete\""), std::string::npos) << record;
            continue;
        }
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(run.out.find("[ERROR] Out of memory in the stage \""), std::string::npos)
            << run.out;
        EXPECT_NE(record.find("\"status\": \"failed\""), std::string::npos) << record;
        inFields =
            inFields || run.out.find("Out of memory in the stage \"fields\"") != std::string::npos;
    }
    EXPECT_TRUE(inFields) << "no limit stopped the run in the fields stage";
}
#endif

} // namespace
