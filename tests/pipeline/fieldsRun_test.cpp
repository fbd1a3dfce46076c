#include "support/testSupport.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::runEngine;
using testing_support::RunResult;
using testing_support::TempDir;

const std::vector<std::string> fieldFiles{"fields_t0.csv", "cv_points_t0.csv", "sources_t0.csv"};

// summary.json of a run without what names its folder (the command line and the root).
nlohmann::json summaryOf(const TempDir& dir) {
    nlohmann::json summary = nlohmann::json::parse(readFile(dir.path() / "output/summary.json"));
    summary.erase("command_line");
    summary["settings"].erase("root");
    return summary;
}

// The bundled example `name` in `dir`, and the engine options that analyse it.
std::vector<std::string> example(const TempDir& dir, const std::string& name) {
    const fs::path example = fs::path(KAVRO_SOURCE_DIR) / "examples" / name;
    fs::copy(example / "input", dir.path() / "input", fs::copy_options::recursive);
    fs::create_directories(dir.path() / "output");
    std::vector<std::string> options;
    std::istringstream command(readFile(example / "command.txt"));
    for (std::string line; std::getline(command, line);) {
        options.push_back(line);
    }
    options.insert(options.end(), {"--root", dir.path().string()});
    return options;
}

std::vector<std::string> focalExample(const TempDir& dir) {
    return example(dir, "focal");
}

std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// The contents of every result file of the output folder, by name.
std::map<std::string, std::string> outputs(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path() / "output")) {
        const std::string name = entry.path().filename().string();
        if (!testing_support::isRunBookkeeping(name)) {
            files[name] = readFile(entry.path());
        }
    }
    return files;
}

std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) {
        out.push_back(cell);
    }
    return out;
}

TEST(FieldsRun, FindsTheFocusOfTheFocalExampleAndLeavesTheOtherFilesAsWithoutIt) {
    const TempDir on;
    const RunResult withFields = runEngine(focalExample(on));
    ASSERT_EQ(withFields.status, 0) << withFields.out;
    const TempDir off;
    const RunResult without = runEngine(with(focalExample(off), {"--fields", "0"}));
    ASSERT_EQ(without.status, 0) << without.out;

    const auto filesOn = outputs(on);
    const auto filesOff = outputs(off);
    for (const auto& [name, text] : filesOff) {
        EXPECT_EQ(filesOn.at(name), text) << name;
    }
    for (const std::string& name : fieldFiles) {
        EXPECT_TRUE(filesOn.contains(name)) << name;
        EXPECT_FALSE(filesOff.contains(name)) << name;
    }
    EXPECT_EQ(filesOn.size(), filesOff.size() + fieldFiles.size());
    EXPECT_EQ(without.out.find("Top source:"), std::string::npos);

    // The answer of examples/focal/answer.txt: the focus at (37.5, -30, 95).
    std::istringstream sources(filesOn.at("sources_t0.csv"));
    std::string header;
    std::string first;
    std::getline(sources, header);
    std::getline(sources, first);
    EXPECT_EQ(header, "rank,kind,x,y,z,vertex,score,cycle_share,earliest_ms,focal_arrows");
    const std::vector<std::string> top = cells(first);
    ASSERT_EQ(top.size(), 10u);
    EXPECT_EQ(top[1], "focal");
    const double distance =
        std::hypot(std::stod(top[2]) - 37.5, std::stod(top[3]) + 30.0, std::stod(top[4]) - 95.0);
    EXPECT_LT(distance, 5.0);
    EXPECT_NE(withFields.out.find("\nTop source: focal at (" + top[2] + ", " + top[3] + ", " +
                                  top[4] + ") mm, vertex " + top[5]),
              std::string::npos);
    const nlohmann::json summaryOn = summaryOf(on);
    const nlohmann::json summaryOff = summaryOf(off);
    EXPECT_EQ(summaryOn["times"], summaryOff["times"]);
    EXPECT_EQ(summaryOn["top_source"]["x"].dump(), top[2]);
    EXPECT_FALSE(summaryOff.contains("top_source"));

    // One row per mesh vertex under the header.
    const std::string& fields = filesOn.at("fields_t0.csv");
    EXPECT_TRUE(fields.starts_with("vertex,x,y,z,lat_ms,distance_mm,speed_mm_per_ms,dir_x,dir_y,"
                                   "dir_z,divergence\n"));
    const std::string mesh = readFile(on.path() / "input" / "LAT_mesh_p400.txt");
    EXPECT_EQ(std::count(fields.begin(), fields.end(), '\n'),
              std::count(mesh.begin(), mesh.end(), '\n') + 1);
}

TEST(FieldsRun, TheFieldsAreTheSameBytesForEveryThreadCount) {
    std::map<std::string, std::string> first;
    for (const char* threads : {"1", "3"}) {
        const TempDir dir;
        const RunResult run =
            runEngine(focalExample(dir), {std::string("OMP_NUM_THREADS=") + threads});
        ASSERT_EQ(run.status, 0) << run.out;
        auto files = outputs(dir);
        files["summary.json"] = summaryOf(dir).dump();
        for (const std::string& name :
             {fieldFiles[0], fieldFiles[1], fieldFiles[2], std::string("summary.json")}) {
            if (first.contains(name)) {
                EXPECT_EQ(files.at(name), first.at(name)) << name << " with " << threads;
            } else {
                first[name] = files.at(name);
            }
        }
    }
}

TEST(FieldsRun, AFaultyTriangleFileOrFieldOptionStopsTheRunBeforeAnyResult) {
    const TempDir dir;
    const std::vector<std::string> options = focalExample(dir);
    dir.write("input/mesh_triangles.txt", "0 1 2\n0 1 99999\n");
    // The engine names the file as it joins it to the root it was given.
    const std::string triangles = dir.path().string() + "/input/mesh_triangles.txt";
    const RunResult faulty = runEngine(options);
    EXPECT_EQ(faulty.status, 2);
    EXPECT_NE(faulty.out.find("[ERROR] Triangle file " + triangles +
                              ", line 2: '99999' is not a vertex index of the 3303 mesh points"),
              std::string::npos)
        << faulty.out;
    EXPECT_TRUE(outputs(dir).empty());

    const RunResult method = runEngine(with(options, {"--fields-cv", "plane"}));
    EXPECT_EQ(method.status, 1);
    EXPECT_NE(method.err.find("Option --fields-cv: 'plane' is neither fit nor mesh"),
              std::string::npos);
    for (const char* option : {"--fields-smooth", "--cv-max-speed"}) {
        const RunResult refused = runEngine(with(options, {option, "0"}));
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.out.find(option), std::string::npos) << refused.out;
    }
}

// Triangles that cover a corner of the mesh leave the run complete: the warning gives the
// vertices outside them, summary.json their count, and every velocity reported stays below the
// bound.
TEST(FieldsRun, TrianglesOverPartOfTheMeshAreSaidAndTheRunCompletes) {
    const TempDir dir;
    const std::vector<std::string> options = focalExample(dir);
    dir.write("input/mesh_triangles.txt", "0 1 2\n1 2 3\n");
    const RunResult run = runEngine(with(options, {"--cv-max-speed", "1.5"}));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("[WARNING] "), std::string::npos);
    EXPECT_NE(run.out.find(" mesh vertices lie in no valid triangle of mesh_triangles.txt"),
              std::string::npos)
        << run.out;
    const nlohmann::json fields = summaryOf(dir)["fields"];
    EXPECT_GT(fields["vertices_outside_triangles"].get<int>(), 3000);
    EXPECT_EQ(fields["given_triangles"], 2);
    std::istringstream points(readFile(dir.path() / "output/cv_points_t0.csv"));
    std::string line;
    std::getline(points, line);
    while (std::getline(points, line)) {
        const double speed = std::stod(cells(line)[5]);
        EXPECT_TRUE(std::isnan(speed) || speed <= 1.5) << line;
    }
}

} // namespace

namespace {

// A time series runs the stage only with --fields 1: then every window gets its three files and
// its keys in its entry of summary.json, found on the window's own activation times, and the
// other files keep their bytes. The reentry of the example turns about the axis along z through
// (12.5, -30) (examples/series-reentry/answer.txt).
TEST(FieldsRun, ATimeSeriesRunsTheStageForEveryWindowOnlyWhenAsked) {
    const TempDir plain;
    const RunResult without = runEngine(with(example(plain, "series-reentry"), {"--fields", "0"}));
    ASSERT_EQ(without.status, 0) << without.out;
    const auto filesOff = outputs(plain);
    EXPECT_EQ(without.out.find("Top source:"), std::string::npos);

    std::map<std::string, std::string> first;
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(threads);
        const TempDir dir;
        const RunResult run = runEngine(with(example(dir, "series-reentry"), {"--fields", "1"}),
                                        {std::string("OMP_NUM_THREADS=") + threads});
        ASSERT_EQ(run.status, 0) << run.out;
        auto files = outputs(dir);
        const nlohmann::json summary = summaryOf(dir);
        const nlohmann::json summaryOff = summaryOf(plain);
        ASSERT_GT(summary["times"].size(), 1u);
        ASSERT_EQ(summary["times"].size(), summaryOff["times"].size());
        std::size_t added = 0;
        for (std::size_t k = 0; k < summary["times"].size(); ++k) {
            nlohmann::json time = summary["times"][k];
            const int t = time["time"].get<int>();
            SCOPED_TRACE(t);
            for (const std::string& name : {"fields_t" + std::to_string(t) + ".csv",
                                            "cv_points_t" + std::to_string(t) + ".csv",
                                            "sources_t" + std::to_string(t) + ".csv"}) {
                EXPECT_TRUE(files.contains(name)) << name;
                added += files.contains(name) ? 1 : 0;
            }
            const nlohmann::json& top = time["top_source"];
            ASSERT_TRUE(top.is_object());
            EXPECT_EQ(top["kind"], "circuit");
            EXPECT_LT(std::hypot(top["x"].get<double>() - 12.5, top["y"].get<double>() + 30.0),
                      5.0);
            EXPECT_EQ(time["fields"]["time"], t);
            EXPECT_EQ(time["fields"]["times"], "periodic");
            EXPECT_NE(run.out.find("Time " + std::to_string(t) + ": Top source: circuit"),
                      std::string::npos);
            // The fields add their keys and rank the loops, and leave the rest as it is.
            for (const char* key : {"top_source", "sources", "answer", "fields"}) {
                time.erase(key);
            }
            for (nlohmann::json& loop : time["loops"]) {
                loop["rank"] = nullptr;
            }
            EXPECT_EQ(time, summaryOff["times"][k]);
        }
        EXPECT_FALSE(summary.contains("top_source"));
        for (const auto& [name, text] : filesOff) {
            EXPECT_EQ(files.at(name), text) << name;
        }
        EXPECT_EQ(files.size(), filesOff.size() + added);
        files["summary.json"] = summary.dump();
        if (first.empty()) {
            first = files;
        } else {
            EXPECT_EQ(files, first);
        }
    }
}

} // namespace
