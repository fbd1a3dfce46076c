#include "core/caseFiles.h"
#include "output/folderLock.h"
#include "output/runRecord.h"
#include "pipeline/run.h"
#include "support/testSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
namespace {

using testing_support::runEngine;

TEST(Run, refusesOptionValuesThePipelineCannotWorkWith) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::string aop =
        "[ERROR] Option --aop is missing or below 1: give the amount of points of the map\n";
    const std::string period = "[ERROR] Option --period is below 1: a single map needs a cycle "
                               "length of at least 1 (or -1 for a time series)\n";
    const std::string step = "[ERROR] Option --step is missing or below 1: a time series needs a "
                             "time step of at least 1\n";
    const std::string distance = "[ERROR] Option --distance is 0 or below: the neighbour distance "
                                 "must be above 0 mm\n";
    const std::string coresep = "[ERROR] Option --coresep is below 0: the squared distance that "
                                "joins loops into one cluster must be 0 or more\n";
    const std::string velocities =
        "[ERROR] Options --cvmin and --cvmax: the lower conduction velocity lies above the upper "
        "one, so no activation could pass between them\n";
    const std::string minarrows = "[ERROR] Option --minarrows is below 1 or above 999: a loop has "
                                  "at least one edge and at most 999 nodes\n";
    const std::string memory = "[ERROR] Option --max-memory is below 0: give the memory the run "
                               "may use in MB, or leave it out for what the machine has "
                               "available\n";
    const std::string threads = "[ERROR] Option --threads is below 0 or above 1024: give the "
                                "number of threads the run may use, or leave it out (or give 0) "
                                "for as many as the machine has cores\n";
    const std::string latfile = "[ERROR] Option --latfile is missing: give the name of the map or "
                                "series file in the input folder of the case\n";
    const std::string noPeriod = "[ERROR] No cycle length (--period) was given, so the run "
                                 "analyses a time series: give its time step with --step (at "
                                 "least 1), or --period for a single map\n";
    const std::string root = "[ERROR] Option --root is missing: give the case folder, whose "
                             "input/ holds the map and mesh files and whose output/ receives the "
                             "results (for example --root cases/patient1)\n";
    const auto outside = [](const std::string& name) {
        return "[ERROR] Option --latfile: '" + name +
               "' is not a file of the input folder of the case: give its name inside "
               "ROOT/input/ (such as map.txt), without a drive, a leading separator or '..'\n";
    };
    const std::vector<std::string> single = {"--aop", "10",       "--latfile",
                                             "m.txt", "--period", "200"};
    const std::vector<std::string> series = {"--aop", "10", "--latfile", "m.txt", "--step", "5"};
    const std::vector<std::string> named = {"--aop", "10", "--latfile", "m.txt"};
    const auto with = [](std::vector<std::string> base, std::vector<std::string> more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    const std::vector<Case> cases = {
        {with(series, {"--distance", "0"}), distance},
        {with(single, {"--distance", "-3"}), distance},
        {with(series, {"--coresep", "-0.5"}), coresep},
        {with(series, {"--cvmin", "1.5", "--cvmax", "1"}), velocities},
        {with(series, {"--minarrows", "0"}), minarrows},
        {with(single, {"--minarrows", "2147483647"}), minarrows},
        {with(series, {"--minarrows", "1000"}), minarrows},
        {with(single, {"--max-memory", "-1"}), memory},
        {with(single, {"--threads", "-1"}), threads},
        {with(series, {"--threads", "1025"}), threads},
        {{}, aop},
        {{"--period", "200"}, aop},
        {{"--aop", "0", "--period", "200"}, aop},
        {{"--aop", "-5", "--step", "10"}, aop},
        {{"--aop", "10"}, latfile},
        {{"--aop", "10", "--period", "200"}, latfile},
        {with(named, {"--period", "0"}), period},
        {with(named, {"--period", "-2"}), period},
        {named, noPeriod},
        {with(named, {"--period", "-1"}), step},
        {with(named, {"--step", "0"}), step},
        {with(named, {"--step", "-3"}), step},
        {single, root},
        {{"--aop", "10", "--latfile", "/tmp/m.txt", "--period", "200"}, outside("/tmp/m.txt")},
        {{"--aop", "10", "--latfile", "sub/../../m.txt", "--step", "5"},
         outside("sub/../../m.txt")},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& arg : c.args) {
            joined += arg + " ";
        }
        SCOPED_TRACE(joined);
        const auto result = runEngine(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "[INFO] Running KAVRO\n" + c.error);
        EXPECT_EQ(result.err, "");
    }
}

// A copy of the bundled reentry example with an empty output folder, and its options.
std::vector<std::string> reentryCase(const testing_support::TempDir& dir) {
    namespace fs = std::filesystem;
    const fs::path example = fs::path(KAVRO_SOURCE_DIR) / "examples" / "reentry";
    fs::copy(example / "input", dir.path() / "input", fs::copy_options::recursive);
    fs::create_directories(dir.path() / "output");
    std::vector<std::string> options;
    std::istringstream command(testing_support::readFile(example / "command.txt"));
    for (std::string line; std::getline(command, line);) {
        options.push_back(line);
    }
    options.push_back("--root");
    options.push_back(dir.path().string());
    return options;
}

// A case folder without output/ gets one; a --root that names no folder is refused.
TEST(Run, makesTheOutputFolderOfACaseFolder) {
    namespace fs = std::filesystem;
    const testing_support::TempDir dir;
    std::vector<std::string> options = reentryCase(dir);
    fs::remove_all(dir.path() / "output");
    const auto run = runEngine(options);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::exists(dir.path() / "output" / "result_loops_t0.csv"));

    options.back() = (dir.path() / "no such case").string();
    const auto missing = runEngine(options);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find("[ERROR] Case folder not found: " + options.back() +
                               " (--root names a folder that holds input/ with the map and mesh "
                               "files)\n"),
              std::string::npos)
        << missing.out;
    EXPECT_FALSE(fs::exists(options.back()));
}

// --threads decides the threads of a run over OMP_NUM_THREADS, and the run record says how many
// it had.
TEST(Run, theThreadsOfARunAreItsOptionsAndItsRecordSaysThem) {
    const testing_support::TempDir dir;
    std::vector<std::string> options = reentryCase(dir);
    for (const auto& [given, expected] : {std::pair{"", 2}, std::pair{"3", 3}, std::pair{"0", 2}}) {
        SCOPED_TRACE(given);
        std::vector<std::string> run = options;
        if (*given != '\0') {
            run.insert(run.end(), {"--threads", given});
        }
        ASSERT_EQ(runEngine(run, {"OMP_NUM_THREADS=2"}).status, 0);
        const std::optional<RunRecord> record = readRunRecord((dir.path() / "output").string());
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->threads, expected);
    }
}

TEST(Run, theRunRecordListsEveryFileWrittenAndSaysHowTheRunEnded) {
    namespace fs = std::filesystem;
    const testing_support::TempDir dir;
    const std::vector<std::string> options = reentryCase(dir);
    ASSERT_EQ(runEngine(options).status, 0);
    const fs::path output = dir.path() / "output";
    const std::optional<RunRecord> record = readRunRecord(output.string());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->status, "complete");
    EXPECT_EQ(record->exitStatus, 0);
    EXPECT_EQ(record->program, "kavro-engine");
    EXPECT_EQ(std::vector<std::string>(record->commandLine.begin() + 1, record->commandLine.end()),
              options);
    EXPECT_FALSE(record->finished.empty());
    std::vector<WrittenFile> onDisk;
    for (const auto& entry : fs::directory_iterator(output)) {
        const std::string name = entry.path().filename().string();
        // The record lists the summary, which it is written after; not itself, nor the lock.
        if (!testing_support::isRunBookkeeping(name) || name == case_files::summaryFile) {
            const std::string text = testing_support::readFile(entry.path());
            onDisk.push_back(
                {name, text.size(),
                 static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))});
        }
    }
    std::sort(onDisk.begin(), onDisk.end(),
              [](const WrittenFile& a, const WrittenFile& b) { return a.path < b.path; });
    EXPECT_EQ(record->files, onDisk);
    EXPECT_NE(record->settings.find("\"parameters\""), std::string::npos);

    // A run that stops on its input says so in its record.
    fs::remove(dir.path() / "input" / "LAT_mesh_p500.txt");
    ASSERT_EQ(runEngine(options).status, 2);
    const std::optional<RunRecord> failed = readRunRecord(output.string());
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->status, "failed");
    EXPECT_EQ(failed->exitStatus, 2);
    EXPECT_EQ(failed->error, "No point could be read from the mesh file " + dir.path().string() +
                                 "/input/LAT_mesh_p500.txt: the mesh of a map of --aop 500 "
                                 "points is the file LAT_mesh_p500.txt in the input folder of "
                                 "the case");
}

TEST(Run, aSecondRunOnAFolderInUseStopsAtOnceAndTouchesNothing) {
    namespace fs = std::filesystem;
    const testing_support::TempDir dir;
    const std::vector<std::string> options = reentryCase(dir);
    // As the engine names it: the root, then "/output".
    const std::string output = dir.path().string() + "/output";
    dir.write("output/result_loops_t0.csv", "earlier\n");
    const FolderLock held(output + "/");
    const auto result = runEngine(options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "[INFO] Running KAVRO\n[ERROR] The output folder " + output +
                              "/ is in use: another run of KAVRO holds it; wait for it to end\n");
    EXPECT_EQ(testing_support::readFile(dir.path() / "output/result_loops_t0.csv"), "earlier\n");
    EXPECT_FALSE(fs::exists(dir.path() / "output" / RunRecord::fileName));
}

TEST(Run, aConsoleThatCannotBeWrittenEndsWithAFailingStatus) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device that refuses every write, as /dev/full does";
#endif
    const testing_support::TempDir dir;
    const std::vector<std::string> options = reentryCase(dir);
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" > /dev/full", KAVRO_ENGINE_PATH};
    args.insert(args.end(), options.begin(), options.end());
    const auto full = testing_support::runProgram("/bin/sh", args);
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "kavro-engine: standard output could not be written\n");
    // The help page too.
    const auto help = testing_support::runProgram(
        "/bin/sh", {"-c", "exec \"$0\" --help > /dev/full", KAVRO_ENGINE_PATH});
    EXPECT_EQ(help.status, 2);
}

} // namespace
