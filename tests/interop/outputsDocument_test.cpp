#include "support/testSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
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

// "<t>" an analysed time, "<n>" a point count, "<name>" a name the user chose.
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
            expression += "[^/]+";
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

// The files the programs write: a single map (the reentry example, with graph files) and a
// generated time series (fields and graph files), each exported, and an imported case.
std::vector<std::string> writtenFiles(const TempDir& dir) {
    std::vector<std::string> written;
    const fs::path single = dir.path() / "single";
    fs::copy(std::string(KAVRO_SOURCE_DIR) + "/examples/reentry", single,
             fs::copy_options::recursive);
    fs::create_directories(single / "output");
    std::vector<std::string> options = optionsOf(single / "command.txt");
    options.insert(options.end(), {"--root", single.string(), "--graph", "1"});
    expectOk(testing_support::runEngine(options), "single map");
    expectOk(testing_support::runTool("kavro-export", {single.string()}), "single map export");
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

    const fs::path imported = dir.path() / "imported";
    const std::string mesh = dir.write("export/heart.mesh", "#TriangulatedMeshVersion2.0\n"
                                                            "[GeneralAttributes]\n"
                                                            "NumVertex = 3\n"
                                                            "NumTriangle = 1\n"
                                                            "[VerticesSection]\n"
                                                            "0 = 0 0 0 0 0 1 0\n"
                                                            "1 = 10 0 0 0 0 1 0\n"
                                                            "2 = 0 10 0 0 0 1 0\n"
                                                            "[TrianglesSection]\n"
                                                            "0 = 0 1 2 0 0 1 0\n");
    const std::string points = dir.write("export/points.csv", "X,Y,Z,LAT\n0,0,1,10\n10,0,1,20\n");
    expectOk(testing_support::runTool(
                 "kavro-import", {"--mesh", mesh, "--points", points, "--out", imported.string()}),
             "import");
    collect(imported, "input", written);
    collect(imported, "output", written);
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
