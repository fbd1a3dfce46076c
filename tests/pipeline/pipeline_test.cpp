#include "settings/parameters.h"
#include "support/testSupport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <set>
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

// A generated case folder and the engine options that analyse it.
struct Case {
    std::vector<std::string> options;
    std::vector<double> answer;
};

// The options of command.txt and the known answer of answer.txt of a case folder.
Case readCase(const TempDir& dir, const fs::path& caseFolder) {
    Case c;
    std::istringstream command(readFile(caseFolder / "command.txt"));
    for (std::string line; std::getline(command, line);) {
        c.options.push_back(line);
    }
    c.options.push_back("--root");
    c.options.push_back(dir.path().string());
    std::istringstream answer(readFile(caseFolder / "answer.txt"));
    std::string kind;
    answer >> kind;
    for (double value; answer >> value;) {
        c.answer.push_back(value);
    }
    return c;
}

Case generate(const TempDir& dir, const std::vector<std::string>& settings) {
    std::vector<std::string> args = {"--out", dir.path().string()};
    args.insert(args.end(), settings.begin(), settings.end());
    const RunResult generated = runTool("generate_case", args);
    EXPECT_EQ(generated.status, 0) << generated.err;
    return readCase(dir, dir.path());
}

// A copy of a bundled example with an empty output folder.
Case copyExample(const TempDir& dir, const std::string& name) {
    const fs::path example = fs::path(KAVRO_SOURCE_DIR) / "examples" / name;
    fs::copy(example / "input", dir.path() / "input", fs::copy_options::recursive);
    fs::create_directories(dir.path() / "output");
    return readCase(dir, example);
}

std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// The result files of the output folder (not the run's bookkeeping).
std::set<std::string> outputFiles(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path() / "output")) {
        const std::string name = entry.path().filename().string();
        if (!testing_support::isRunBookkeeping(name)) {
            names.insert(name);
        }
    }
    return names;
}

std::vector<std::string> lines(const std::string& text) {
    return testing_support::consoleLines(text);
}

// The output files and their contents.
std::vector<std::pair<std::string, std::string>> snapshot(const TempDir& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : outputFiles(dir)) {
        files.emplace_back(name, readFile(dir.path() / "output" / name));
    }
    return files;
}

void clearOutput(const TempDir& dir) {
    for (const auto& entry : fs::directory_iterator(dir.path() / "output")) {
        fs::remove(entry.path());
    }
}

// Each of `expected` occurs in `text`, in this order.
void expectInOrder(const std::string& text, const std::vector<std::string>& expected) {
    std::size_t at = 0;
    for (const std::string& piece : expected) {
        const std::size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece;
        at = found + piece.size();
    }
}

int countOf(const std::string& text, const std::string& piece) {
    int count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

int capturedInt(const std::string& text, const std::string& pattern) {
    std::smatch match;
    EXPECT_TRUE(std::regex_search(text, match, std::regex(pattern))) << pattern;
    return match.empty() ? -1 : std::stoi(match[1]);
}

std::vector<double> csvNumbers(const std::string& line) {
    std::vector<double> values;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        values.push_back(std::stod(field));
    }
    return values;
}

// Distance of a point from the line through `axis` along z.
double distanceFromAxis(const std::vector<double>& p, const std::vector<double>& axis) {
    return std::hypot(p[0] - axis[0], p[1] - axis[1]);
}

TEST(SingleMap, reentryRunWritesEveryFileAndFindsTheLoopAroundTheOrifice) {
    TempDir dir;
    const Case c = generate(dir, {"--points", "300", "--seed", "3"});
    const RunResult run = runEngine(c.options);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");

    const int reducedMap = capturedInt(run.out, R"(\[DEBUG\] First front: (\d+) )");
    const std::string n =
        std::to_string(capturedInt(run.out, R"(\[DEBUG\] Aop new: \d+, reduced: (\d+))"));
    EXPECT_EQ(outputFiles(dir),
              (std::set<std::string>{
                  "scar_p" + n + ".csv", "result_loops_t0.csv", "result_focal_t0.csv",
                  "LAT_p" + n + ".txt", "graph_t0_adj_list.txt", "node_coords_t0.txt",
                  "loopband_t0_p" + n + ".csv", "front_t0_p" + n + ".csv",
                  "speed_t0_p" + n + ".csv", "roc_t0_p" + n + ".txt", "LAT_mesh_p" + n + ".txt",
                  "fields_t0.csv", "cv_points_t0.csv", "sources_t0.csv"}));

    expectInOrder(run.out,
                  {"[INFO] Running KAVRO\n",
                   "[INFO] Processing...\n",
                   "[KAVRO] Reading input\n",
                   "[INFO] # Nodes parsed: 300\n",
                   "[KAVRO] Calculating neighbours with distance ",
                   "[KAVRO] Creating graph\n",
                   "[KAVRO] Read mesh file\n",
                   "[KAVRO] Create front\n",
                   "[DEBUG] Aop new: ",
                   "\nOptions set to\n",
                   "Cycle length : 220\n",
                   "[KAVRO] Find loops\nQuick calculation: 0\n",
                   "[KAVRO] Finding cycles with aop " + n + " for entire parameter space\n",
                   "[INFO] Loops added to result: ",
                   "[KAVRO] Find focal sources\n",
                   "[KAVRO] Write output to files\n",
                   "[DEBUG] end of focal\n",
                   "[DEBUG] Second front: ",
                   "[KAVRO] Write visualization to files\n",
                   "[INFO] *** Calculation done in (s): "});

    // The sweep runs 15 velocity combinations for every distance step of the band.
    const testing_support::CapturedLog quiet;
    const Parameters p = withGenericBands(Parameters{}, reducedMap, quiet.log());
    const int distanceSteps = static_cast<int>(p.maxDistance - p.minDistance) + 1;
    EXPECT_EQ(countOf(run.out, "[KAVRO] Finding loops for: dist "), distanceSteps * 15);
    EXPECT_EQ(capturedInt(run.out, R"(Calculating neighbours with distance (\d+))"),
              static_cast<int>(p.frontDistance));

    const std::vector<std::string> loops =
        lines(readFile(dir.path() / "output/result_loops_t0.csv"));
    ASSERT_FALSE(loops.empty());
    EXPECT_LT(distanceFromAxis(csvNumbers(loops[0]), c.answer), 10.0);
    EXPECT_TRUE(readFile(dir.path() / ("output/front_t0_p" + n + ".csv"))
                    .starts_with("color,scalar,x,y,z,x_dir,y_dir,z_dir,speed\n"));
}

TEST(SingleMap, quickRunSearchesOnceAndWritesGraphsOnlyOnRequest) {
    TempDir dir;
    const Case c = generate(dir, {"--points", "200"});
    const RunResult quick = runEngine(with(c.options, {"--quick", "1", "--distance", "12"}));
    ASSERT_EQ(quick.status, 0) << quick.out;
    EXPECT_EQ(countOf(quick.out, "[KAVRO] Finding loops for: dist "), 1);
    expectInOrder(quick.out,
                  {"[KAVRO] Calculating neighbours with distance 12\n",
                   "[KAVRO] Find loops\nQuick calculation: 1\n", "[KAVRO] Finding cycles with aop ",
                   "[KAVRO] Finding loops for: dist 12.00 jump 40.00 cvmin 0.20 cvmax "
                   "2.00\n"});
    EXPECT_EQ(countOf(quick.out, "not used by the sweep"), 0);
    const auto files = outputFiles(dir);
    EXPECT_EQ(files.count("graph_t0_adj_list.txt"), 0u);

    const RunResult withGraph =
        runEngine(with(c.options, {"--quick", "1", "--graph", "1", "--focal", "0"}));
    ASSERT_EQ(withGraph.status, 0);
    EXPECT_EQ(outputFiles(dir).count("graph_t0_adj_list.txt"), 1u);
    EXPECT_EQ(outputFiles(dir).count("node_coords_t0.txt"), 1u);
    // The focal search is off, but its heading is printed and its file written empty.
    EXPECT_EQ(countOf(withGraph.out, "[KAVRO] Find focal sources\n"), 1);
    EXPECT_EQ(countOf(withGraph.out, "Searching focal space"), 0);
    EXPECT_EQ(readFile(dir.path() / "output/result_focal_t0.csv"), "");
}

// The sweep chooses the distance, velocities and jump itself: giving them changes nothing but a
// warning that says how to apply them.
TEST(SingleMap, searchOptionsGivenToTheSweepAreNamedAsUnused) {
    TempDir dir;
    const Case c = generate(dir, {"--points", "200"});
    const RunResult plain = runEngine(c.options);
    ASSERT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(countOf(plain.out, "[WARNING]"), 0) << plain.out;
    const auto files = snapshot(dir);
    clearOutput(dir);
    const RunResult given =
        runEngine(with(c.options, {"--jump", "30", "--distance", "12", "--variance", "0.3"}));
    ASSERT_EQ(given.status, 0) << given.out;
    EXPECT_EQ(countOf(given.out, "[WARNING] --distance, --jump: not used by the sweep of a single "
                                 "map, which searches its own ranges; add --quick 1 to run one "
                                 "search with the values given\n"),
              1)
        << given.out;
    EXPECT_EQ(snapshot(dir), files);
}

TEST(SingleMap, focalMapGivesAFocalPointNearTheFocus) {
    TempDir dir;
    const Case c = generate(dir, {"--points", "300", "--pattern", "focal", "--period", "300"});
    const RunResult run = runEngine(c.options);
    ASSERT_EQ(run.status, 0) << run.out;
    double nearest = 1e9;
    for (const std::string& line : lines(readFile(dir.path() / "output/result_focal_t0.csv"))) {
        const std::vector<double> v = csvNumbers(line);
        ASSERT_EQ(v.size(), 11u);
        nearest = std::min(nearest,
                           std::hypot(v[0] - c.answer[0], v[1] - c.answer[1], v[2] - c.answer[2]));
    }
    EXPECT_LT(nearest, 10.0);
}

TEST(TimeSeries, windowsWriteTheirFilesAndThreadCountsGiveTheSameBytes) {
    TempDir dir;
    const Case c = generate(dir, {"--series", "1", "--points", "200", "--cycles", "3"});
    const RunResult one = runEngine(c.options, {"OMP_NUM_THREADS=1"});
    ASSERT_EQ(one.status, 0) << one.out;
    const auto single = snapshot(dir);
    clearOutput(dir);
    const RunResult four = runEngine(c.options, {"OMP_NUM_THREADS=4"});
    ASSERT_EQ(four.status, 0) << four.out;
    EXPECT_EQ(snapshot(dir), single);

    // --start 0 --end 220 --step 55: windows 0, 55, 110, 165, 220, in order on one worker.
    std::vector<std::string> windows;
    for (const std::string& line : lines(one.out)) {
        if (line.starts_with("[KAVRO] Running calculation for time: ")) {
            windows.push_back(line.substr(38));
        }
    }
    EXPECT_EQ(windows, (std::vector<std::string>{"0", "55", "110", "165", "220"}));
    // A progress line as each window ends: in the order they end, each count once.
    std::vector<std::string> progress;
    for (const std::string& line : lines(four.out)) {
        if (line.starts_with("[PROCESS] Window ")) {
            progress.push_back(line);
        }
    }
    std::sort(progress.begin(), progress.end());
    EXPECT_EQ(progress,
              (std::vector<std::string>{"[PROCESS] Window 1 of 5", "[PROCESS] Window 2 of 5",
                                        "[PROCESS] Window 3 of 5", "[PROCESS] Window 4 of 5",
                                        "[PROCESS] Window 5 of 5"}));
    std::set<std::string> expected = {"LAT_p200.txt", "LAT_mesh_p200.txt", "speed_t0_p200.csv"};
    for (const std::string& t : windows) {
        for (const char* stem : {"result_loops_t", "result_focal_t"}) {
            expected.insert(std::string(stem) + t + ".csv");
        }
        expected.insert("loopband_t" + t + "_p200.csv");
        expected.insert("front_t" + t + "_p200.csv");
        expected.insert("roc_t" + t + "_p200.txt");
    }
    std::set<std::string> names;
    for (const auto& [name, content] : single) {
        names.insert(name);
    }
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(readFile(dir.path() / "output/result_loops_t0.csv").empty());
}

TEST(TimeSeries, withoutFrontsTheLoopWritesOnlyResults) {
    TempDir dir;
    const Case c = generate(dir, {"--series", "1", "--points", "150", "--cycles", "3"});
    const RunResult run = runEngine(with(c.options, {"--front", "0", "--end", "55"}));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(outputFiles(dir),
              (std::set<std::string>{"LAT_p150.txt", "LAT_mesh_p150.txt", "result_loops_t0.csv",
                                     "result_focal_t0.csv", "result_loops_t55.csv",
                                     "result_focal_t55.csv"}));
    // The copies keep the input's lines, with line feeds.
    EXPECT_EQ(readFile(dir.path() / "output/LAT_p150.txt"),
              readFile(dir.path() / "input/LAT_p150.txt"));
}

TEST(TimeSeries, aSeriesUnderAnyNameIsReadWhereverTheRunReadsTheSeries) {
    // The front end lets the user pick any file: the series is read and copied under the point
    // file's standard name, also without a point file of that name in the input folder.
    TempDir named;
    const Case reference = generate(named, {"--series", "1", "--points", "150", "--cycles", "3"});
    const RunResult referenceRun =
        runEngine(with(reference.options, {"--front", "0", "--end", "55"}));
    ASSERT_EQ(referenceRun.status, 0) << referenceRun.out;

    TempDir custom;
    generate(custom, {"--series", "1", "--points", "150", "--cycles", "3"});
    fs::rename(custom.path() / "input/LAT_p150.txt", custom.path() / "input/my series.txt");
    fs::remove(custom.path() / "input/LAT_mesh_p150.txt");
    std::vector<std::string> options = {"--aop",         "150",    "--latfile",
                                        "my series.txt", "--root", custom.path().string()};
    for (std::size_t k = 0; k + 1 < reference.options.size(); ++k) {
        if (reference.options[k] == "--start" || reference.options[k] == "--step") {
            options.push_back(reference.options[k]);
            options.push_back(reference.options[k + 1]);
        }
    }
    const RunResult run = runEngine(with(options, {"--front", "0", "--end", "55"}));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("[ERROR]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[WARNING] No mesh file " + custom.path().string() +
                           "/input/LAT_mesh_p150.txt (No such file or directory): the output "
                           "folder gets no copy of it\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(outputFiles(custom),
              (std::set<std::string>{"LAT_p150.txt", "result_loops_t0.csv", "result_focal_t0.csv",
                                     "result_loops_t55.csv", "result_focal_t55.csv"}));
    for (const char* name : {"LAT_p150.txt", "result_loops_t0.csv", "result_focal_t0.csv",
                             "result_loops_t55.csv", "result_focal_t55.csv"}) {
        EXPECT_EQ(readFile(custom.path() / "output" / name),
                  readFile(named.path() / "output" / name))
            << name;
    }
}

TEST(Examples, bundledExamplesFindTheirKnownSources) {
    {
        TempDir dir;
        const Case c = copyExample(dir, "reentry");
        const RunResult run = runEngine(c.options);
        ASSERT_EQ(run.status, 0) << run.out;
        const auto loops = lines(readFile(dir.path() / "output/result_loops_t0.csv"));
        ASSERT_FALSE(loops.empty());
        EXPECT_LT(distanceFromAxis(csvNumbers(loops[0]), c.answer), 10.0);
    }
    {
        TempDir dir;
        const Case c = copyExample(dir, "focal");
        const RunResult run = runEngine(c.options);
        ASSERT_EQ(run.status, 0) << run.out;
        double nearest = 1e9;
        for (const auto& line : lines(readFile(dir.path() / "output/result_focal_t0.csv"))) {
            const auto v = csvNumbers(line);
            nearest = std::min(
                nearest, std::hypot(v[0] - c.answer[0], v[1] - c.answer[1], v[2] - c.answer[2]));
        }
        EXPECT_LT(nearest, 10.0);
    }
    {
        TempDir dir;
        const Case c = copyExample(dir, "series-reentry");
        ASSERT_EQ(runEngine(c.options, {"OMP_NUM_THREADS=1"}).status, 0);
        const auto single = snapshot(dir);
        clearOutput(dir);
        ASSERT_EQ(runEngine(c.options, {"OMP_NUM_THREADS=4"}).status, 0);
        EXPECT_EQ(snapshot(dir), single);
        const auto loops = lines(readFile(dir.path() / "output/result_loops_t0.csv"));
        ASSERT_FALSE(loops.empty());
        EXPECT_LT(distanceFromAxis(csvNumbers(loops[0]), c.answer), 10.0);
    }
}

TEST(Pipelines, inputAndOutputProblemsStopWithStatusTwo) {
    struct Problem {
        const char* name;
        std::function<void(const TempDir&)> spoil;
        std::string error;
        bool anyOutput;
    };
    const std::vector<Problem> problems = {
        {"output folder that is a file",
         [](const TempDir& d) {
             fs::remove_all(d.path() / "output");
             d.write("output", "x");
         },
         "[ERROR] Output folder is missing or not writable: ROOT/output/\n", false},
        {"missing map", [](const TempDir& d) { fs::remove(d.path() / "input/map.txt"); },
         "[ERROR] Unable to open file: ROOT/input/map.txt (No such file or directory)\n"
         "[ERROR] No point could be read from the map file ROOT/input/map.txt\n",
         false},
        {"empty mesh", [](const TempDir& d) { d.write("input/LAT_mesh_p120.txt", ""); },
         "[INFO] # Nodes parsed: 0\n[ERROR] No point could be read from the mesh file "
         "ROOT/input/LAT_mesh_p120.txt: the mesh of a map of --aop 120 points is the file "
         "LAT_mesh_p120.txt in the input folder of the case\n",
         false},
        {"bad number",
         [](const TempDir& d) {
             std::vector<std::string> map = lines(readFile(d.path() / "input/map.txt"));
             map[1] = "1 : 1 x 3 4";
             std::string text;
             for (const std::string& line : map) {
                 text += line + "\n";
             }
             d.write("input/map.txt", text);
         },
         "[ERROR] Invalid number 'x' in file ROOT/input/map.txt, line 2\n", false},
        {"map without labels",
         [](const TempDir& d) {
             std::string text;
             for (const std::string& line : lines(readFile(d.path() / "input/map.txt"))) {
                 text += line.substr(line.find(" : ") + 3) + "\n";
             }
             d.write("input/map.txt", text);
         },
         "[ERROR] Missing label in file ROOT/input/map.txt, line 1: expected the form \"k : x y "
         "z t\", but the line starts with the number '",
         false},
        {"folder as the map",
         [](const TempDir& d) {
             fs::remove(d.path() / "input/map.txt");
             fs::create_directories(d.path() / "input/map.txt");
         },
         "[ERROR] Unable to open file: ROOT/input/map.txt (Is a directory)\n"
         "[ERROR] No point could be read from the map file ROOT/input/map.txt\n",
         false},
        {"unwritable result",
         [](const TempDir& d) {
             fs::create_directories(d.path() / "output/result_loops_t0.csv/x");
         },
         "[ERROR] Unable to write file: ROOT/output/result_loops_t0.csv (Is a directory)\n", true},
    };
    for (const Problem& problem : problems) {
        SCOPED_TRACE(problem.name);
        TempDir dir;
        const Case c = generate(dir, {"--points", "120"});
        problem.spoil(dir);
        const RunResult run = runEngine(with(c.options, {"--quick", "1"}));
        EXPECT_EQ(run.status, 2);
        std::string error = problem.error;
        for (std::size_t at = error.find("ROOT"); at != std::string::npos;
             at = error.find("ROOT")) {
            error = error.substr(0, at) + dir.path().string() + error.substr(at + 4);
        }
        EXPECT_NE(run.out.find(error), std::string::npos) << run.out;
        const bool output = fs::is_directory(dir.path() / "output") && !outputFiles(dir).empty();
        if (problem.anyOutput) {
            // The other stages still ran and wrote their files.
            EXPECT_TRUE(output);
            EXPECT_TRUE(fs::exists(dir.path() / "output/result_focal_t0.csv"));
            EXPECT_NE(run.out.find("*** Calculation done in (s): "), std::string::npos);
        } else {
            EXPECT_FALSE(output);
            EXPECT_EQ(run.out.find("Calculation done"), std::string::npos);
        }
    }
}

} // namespace
