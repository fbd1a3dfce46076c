#include "support/testSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// docs/outputs.md names every file the programs write into a case folder, one heading
// "### `folder/pattern`" each. These tests run the engine (a single map and a time series with
// every output switched on), kavro-import and kavro-export, and hold the page and the programs to
// each other in both directions.
namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::TempDir;

struct DocumentedFile {
    std::string pattern;
    std::regex match;
};

// "<t>" an analysed time, "<n>" a point count, "<name>" a name the user chose: the runs below
// leave it at its default, map.txt, so that no other file passes for it.
std::regex regexOf(const std::string& pattern) {
    std::string expression;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.compare(i, 3, "<t>") == 0) {
            expression += "-?[0-9]+";
            i += 3;
        } else if (pattern.compare(i, 3, "<n>") == 0) {
            expression += "[0-9]+";
            i += 3;
        } else if (pattern.compare(i, 6, "<name>") == 0) {
            expression += "map\\.txt";
            i += 6;
        } else {
            if (std::string_view(".[]()*+?^$|\\{}").find(pattern[i]) != std::string_view::npos) {
                expression += '\\';
            }
            expression += pattern[i];
            ++i;
        }
    }
    return std::regex(expression);
}

std::vector<DocumentedFile> documentedFiles() {
    std::vector<DocumentedFile> files;
    std::istringstream page(readFile(std::string(KAVRO_SOURCE_DIR) + "/docs/outputs.md"));
    const std::regex heading("^### `([^`]+)`$");
    for (std::string line; std::getline(page, line);) {
        std::smatch m;
        if (std::regex_match(line, m, heading)) {
            files.push_back({m[1].str(), regexOf(m[1].str())});
        }
    }
    return files;
}

// Every regular file under ROOT/`folder`, as a path relative to ROOT.
void collect(const fs::path& root, const std::string& folder, std::vector<std::string>& into) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
        if (entry.is_regular_file()) {
            into.push_back(fs::relative(entry.path(), root).generic_string());
        }
    }
}

void expectOk(const RunResult& run, const std::string& what) {
    ASSERT_EQ(run.status, 0) << what << "\n" << run.out << run.err;
}

std::vector<std::string> optionsOf(const fs::path& commandFile) {
    std::vector<std::string> options;
    std::istringstream lines(readFile(commandFile));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            options.push_back(line);
        }
    }
    return options;
}

// The reentry example as a clinical export: its mesh as a triangulated mesh file (without
// triangles) and its map as a points table with point names. Returns the two files.
std::pair<std::string, std::string> exampleAsExport(const TempDir& dir) {
    const fs::path example = fs::path(KAVRO_SOURCE_DIR) / "examples/reentry/input";
    const auto rows = [](const fs::path& file) {
        std::vector<std::vector<std::string>> values;
        std::istringstream lines(readFile(file));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line.substr(line.find(" : ") + 3));
            values.emplace_back();
            for (std::string field; fields >> field;) {
                values.back().push_back(field);
            }
        }
        return values;
    };
    const auto vertices = rows(example / "LAT_mesh_p500.txt");
    std::string mesh = "#TriangulatedMeshVersion2.0\n[GeneralAttributes]\nNumVertex = " +
                       std::to_string(vertices.size()) + "\nNumTriangle = 0\n[VerticesSection]\n";
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        mesh.append(std::to_string(v)).append(" = ");
        for (std::size_t c = 0; c < 3; ++c) {
            mesh.append(vertices[v][c]).append(" ");
        }
        mesh.append("0 0 1 0\n");
    }
    mesh += "[TrianglesSection]\n";
    std::string points = "Point Name,X,Y,Z,LAT\n";
    int k = 0;
    for (const auto& p : rows(example / "map.txt")) {
        points.append("P").append(std::to_string(k++));
        for (const std::string& value : p) {
            points.append(",").append(value);
        }
        points.append("\n");
    }
    return {dir.write("export/heart.mesh", mesh), dir.write("export/points.csv", points)};
}

// The files the programs write: the reentry example imported, analysed as a single map with
// graph files and exported, and a generated time series with fields and graph files, exported.
std::vector<std::string> writtenFiles(const TempDir& dir) {
    std::vector<std::string> written;
    const fs::path single = dir.path() / "single";
    const auto [mesh, points] = exampleAsExport(dir);
    expectOk(testing_support::runTool(
                 "kavro-import", {"--mesh", mesh, "--points", points, "--out", single.string()}),
             "import");
    std::vector<std::string> options =
        optionsOf(fs::path(KAVRO_SOURCE_DIR) / "examples/reentry/command.txt");
    options.insert(options.end(), {"--root", single.string(), "--graph", "1"});
    expectOk(testing_support::runEngine(options), "single map");
    expectOk(testing_support::runTool("kavro-export", {single.string(), "--html"}),
             "single map export");
    collect(single, "input", written);
    collect(single, "output", written);

    const fs::path series = dir.path() / "series";
    expectOk(testing_support::runTool("generate_case", {"--out", series.string(), "--series", "1",
                                                        "--points", "150", "--cycles", "2"}),
             "series case");
    options = optionsOf(series / "command.txt");
    options.insert(options.end(), {"--root", series.string(), "--graph", "1", "--front", "1"});
    expectOk(testing_support::runEngine(options), "time series");
    expectOk(testing_support::runTool("kavro-export", {series.string()}), "time series export");
    collect(series, "output", written);
    return written;
}

TEST(OutputsDocument, namesEveryFileTheProgramsWriteAndNoOther) {
    const std::vector<DocumentedFile> documented = documentedFiles();
    ASSERT_FALSE(documented.empty()) << "docs/outputs.md has no file headings";
    const TempDir dir;
    const std::vector<std::string> written = writtenFiles(dir);
    ASSERT_FALSE(testing::Test::HasFatalFailure());

    std::set<std::string> matched;
    for (const std::string& file : written) {
        bool found = false;
        for (const DocumentedFile& d : documented) {
            if (std::regex_match(file, d.match)) {
                matched.insert(d.pattern);
                found = true;
            }
        }
        EXPECT_TRUE(found) << file << " is written but not described in docs/outputs.md";
    }
    for (const DocumentedFile& d : documented) {
        EXPECT_TRUE(matched.count(d.pattern) == 1)
            << d.pattern << " is described in docs/outputs.md but no run wrote it";
    }
}

} // namespace
