#include "support/testSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// summary.json holds what the result files hold, in one document: these tests run the engine on
// the bundled examples and read both.
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::readFile;
using testing_support::TempDir;

std::vector<std::vector<std::string>> rows(const std::string& text, char separator) {
    std::vector<std::vector<std::string>> result;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, separator);) {
            fields.push_back(field);
        }
        result.push_back(std::move(fields));
    }
    return result;
}

// The whitespace-separated numbers after " : " of every line of a point file.
std::vector<std::vector<std::string>> pointLines(const fs::path& file) {
    std::vector<std::vector<std::string>> result;
    for (const auto& row : rows(readFile(file), '\n')) {
        std::istringstream in(row[0].substr(row[0].find(" : ") + 3));
        result.emplace_back();
        for (std::string value; in >> value;) {
            result.back().push_back(value);
        }
    }
    return result;
}

// A number of the summary as the CSV files write it.
std::string text(const json& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// An example run in a folder of its own, and its summary.
struct Ran {
    TempDir dir;
    json summary;

    std::string out;

    // `importRecord`, when given, is the case's input/import.json.
    explicit Ran(const std::string& name, const std::string& importRecord = "") {
        const fs::path example = fs::path(KAVRO_SOURCE_DIR) / "examples" / name;
        fs::copy(example / "input", dir.path() / "input", fs::copy_options::recursive);
        if (!importRecord.empty()) {
            std::ofstream(dir.path() / "input/import.json") << importRecord;
        }
        fs::create_directories(dir.path() / "output");
        std::vector<std::string> options;
        for (const auto& row : rows(readFile(example / "command.txt"), '\n')) {
            options.push_back(row[0]);
        }
        options.insert(options.end(), {"--root", dir.path().string()});
        const auto run = testing_support::runEngine(options);
        EXPECT_EQ(run.status, 0) << run.out;
        out = run.out;
        summary = json::parse(readFile(dir.path() / "output/summary.json"));
    }
};

// Every time of the summary against its loop and focal files.
void expectTheResultFiles(const Ran& ran, const fs::path& nodes) {
    const fs::path output = ran.dir.path() / "output";
    const auto points = pointLines(nodes);
    ASSERT_FALSE(ran.summary["times"].empty());
    for (const json& time : ran.summary["times"]) {
        const int t = time["time"];
        SCOPED_TRACE("t = " + std::to_string(t));
        const auto loops =
            rows(readFile(output / ("result_loops_t" + std::to_string(t) + ".csv")), ',');
        ASSERT_EQ(time["loop_count"], loops.size());
        ASSERT_EQ(time["loops"].size(), loops.size());
        for (std::size_t k = 0; k < loops.size(); ++k) {
            const json& loop = time["loops"][k];
            EXPECT_EQ(text(loop["centre"]["x"]), loops[k][0]);
            EXPECT_EQ(text(loop["amount"]), loops[k][3]);
            EXPECT_EQ(text(loop["length_mm"]), loops[k][6]);
            ASSERT_EQ(loop["nodes"].size() * 2 + 7, loops[k].size());
            for (std::size_t n = 0; n < loop["nodes"].size(); ++n) {
                const json& node = loop["nodes"][n];
                EXPECT_EQ(text(node["node"]), loops[k][7 + 2 * n]);
                EXPECT_EQ(text(node["phase_ms"]), loops[k][8 + 2 * n]);
                const auto& xyz = points.at(node["node"].get<std::size_t>());
                // A time series' point file is a copy of the input, in the input's digits.
                EXPECT_EQ(node["x"].get<float>(), std::stof(xyz[0]));
                EXPECT_EQ(node["z"].get<float>(), std::stof(xyz[2]));
            }
        }
        const auto arrows =
            rows(readFile(output / ("result_focal_t" + std::to_string(t) + ".csv")), ',');
        std::set<std::string> keys;
        for (const auto& arrow : arrows) {
            keys.insert(arrow[7]);
        }
        EXPECT_EQ(time["focal_arrow_count"], arrows.size());
        EXPECT_EQ(time["focal_point_count"], keys.size());
        std::set<std::string> listed;
        std::size_t arrowSum = 0;
        for (const json& focal : time["focal_points"]) {
            listed.insert(text(focal["point"]));
            arrowSum += focal["arrows"].get<std::size_t>();
        }
        EXPECT_EQ(listed, keys);
        EXPECT_EQ(arrowSum, arrows.size());
    }
}

TEST(Summary, aSingleMapHoldsItsResultFilesTheReducedMapsVerticesAndTheTopSource) {
    const Ran ran("focal");
    const json& s = ran.summary;
    EXPECT_EQ(s["schema"], 2);
    EXPECT_EQ(s["program"], "kavro-engine");
    EXPECT_TRUE(s["input"]["lat_offset_ms"].is_null());
    EXPECT_EQ(s["input"]["points"], 400);
    const fs::path output = ran.dir.path() / "output";
    const int kept = s["input"]["points_kept"];
    ASSERT_TRUE(fs::exists(output / ("LAT_p" + std::to_string(kept) + ".txt")));
    expectTheResultFiles(ran, output / ("LAT_p" + std::to_string(kept) + ".txt"));
    EXPECT_GT(s["times"][0]["focal_point_count"].get<int>(), 0);
    // Each node's mesh vertex is the input mesh point at its coordinates.
    const auto mesh = pointLines(ran.dir.path() / "input/LAT_mesh_p400.txt");
    EXPECT_EQ(s["input"]["mesh_vertices"], mesh.size());
    for (const json& focal : s["times"][0]["focal_points"]) {
        const auto& vertex = mesh.at(focal["mesh_vertex"].get<std::size_t>());
        // The input file writes its own digits ("-28.820"): compare the values.
        EXPECT_EQ(focal["x"].get<float>(), std::stof(vertex[0]));
        EXPECT_EQ(focal["y"].get<float>(), std::stof(vertex[1]));
    }
    EXPECT_EQ(s["settings"]["period"], 300);
    EXPECT_EQ(s["top_source"]["rank"], 1);
    EXPECT_EQ(s["top_source"], s["sources"][0]);
    const json record = json::parse(readFile(output / "run.json"));
    bool listed = false;
    for (const json& file : record["files"]) {
        listed = listed || file["name"] == "summary.json";
    }
    EXPECT_TRUE(listed) << "the run record does not list summary.json";
}

// The answer in words names the top source as the sources file places it, and the loops of the
// search carry the rank of the circuit each one is.
TEST(Summary, theAnswerNamesTheTopSourceAndTheLoopsTheirRanks) {
    const struct {
        const char* example;
        const char* words;
    } cases[] = {{"focal", "Focal source at ("}, {"reentry", "Reentrant circuit around ("}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.example);
        const Ran ran(c.example);
        const json& s = ran.summary;
        const json& top = s["top_source"];
        char place[96];
        std::snprintf(place, sizeof place, "%.1f, %.1f, %.1f) mm", top["x"].get<double>(),
                      top["y"].get<double>(), top["z"].get<double>());
        const std::string answer = s["answer"];
        EXPECT_EQ(answer.rfind(std::string(c.words) + place, 0), 0u) << answer;
        EXPECT_NE(answer.find("(1 of " + std::to_string(s["sources"].size()) + " ranked source"),
                  std::string::npos)
            << answer;
        int ranked = 0;
        const json& loops = s["times"][0]["loops"];
        for (std::size_t k = 0; k < loops.size(); ++k) {
            EXPECT_EQ(loops[k]["cycle_ms"], s["settings"]["period"]);
            if (loops[k]["rank"].is_null()) {
                continue;
            }
            ++ranked;
            const json& source = s["sources"][loops[k]["rank"].get<std::size_t>() - 1];
            EXPECT_EQ(source["kind"], "circuit");
            EXPECT_EQ(source["loop"], k);
            EXPECT_EQ(source["path"].size(), loops[k]["nodes"].size());
        }
        EXPECT_EQ(ranked > 0, !loops.empty());
    }
}

// An imported map states what the import added to its LATs, and the answer gives the earliest
// time as the mapping system shows it too; a record without the offset is named in a warning.
TEST(Summary, anImportedMapStatesItsLatOffset) {
    const Ran imported("focal", R"({"schema": 1, "lat_offset_ms": 208})");
    const json& s = imported.summary;
    EXPECT_EQ(s["input"]["lat_offset_ms"], 208);
    char system[64];
    std::snprintf(system, sizeof system, "ms, %.0f ms on the mapping system (",
                  s["top_source"]["earliest_ms"].get<double>() - 208.0);
    EXPECT_NE(s["answer"].get<std::string>().find(system), std::string::npos) << s["answer"];

    const Ran broken("focal", R"({"schema": 1})");
    EXPECT_TRUE(broken.summary["input"]["lat_offset_ms"].is_null());
    EXPECT_EQ(broken.summary["answer"].get<std::string>().find("mapping system"),
              std::string::npos);
    EXPECT_NE(broken.out.find("holds no LAT offset"), std::string::npos) << broken.out;
}

TEST(Summary, aTimeSeriesHoldsEveryWindowInOrder) {
    const Ran ran("series-reentry");
    const json& times = ran.summary["times"];
    ASSERT_GT(times.size(), 2u);
    for (std::size_t k = 1; k < times.size(); ++k) {
        EXPECT_LT(times[k - 1]["time"].get<int>(), times[k]["time"].get<int>());
    }
    EXPECT_TRUE(times[0]["loops"].empty() ||
                times[0]["loops"][0]["nodes"][0]["mesh_vertex"].is_null());
    expectTheResultFiles(ran, ran.dir.path() / "output/LAT_p400.txt");
    EXPECT_FALSE(ran.summary.contains("top_source"));
}

#ifndef _WIN32
// Programs in other languages read the document with their standard parsers.
TEST(Summary, readsBackInPythonsStandardJson) {
    const Ran ran("reentry");
    const std::string file = (ran.dir.path() / "output/summary.json").string();
    const auto python = testing_support::runProgram(
        "/usr/bin/env",
        {"python3", "-c",
         "import json, sys\n"
         "text = open(sys.argv[1]).read()\n"
         "data = json.loads(text, parse_constant=lambda c: sys.exit('not JSON: ' + c))\n"
         "assert json.loads(json.dumps(data)) == data\n"
         "print(data['schema'], len(data['times']), data['times'][0]['loop_count'])\n",
         file});
    ASSERT_EQ(python.status, 0) << python.out << python.err;
    EXPECT_EQ(python.out, "2 1 " + text(ran.summary["times"][0]["loop_count"]) + "\n");
}
#endif

} // namespace
