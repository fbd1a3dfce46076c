// The programs as a Windows user names their folders: case folders "Jürgen Müller" and
// "日本 症例", the programs installed in "Kavro Ärzte", and a case folder deeper than the 260
// characters of Windows' MAX_PATH. The same on every system; before the Windows programs took
// UTF-8 (cmake/windowsManifest.cmake) each such run stopped with status 2.
#include "core/platform/executablePath.h"
#include "core/platform/systemPath.h"
#include "support/testSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::runProgram;
using testing_support::RunResult;
using testing_support::TempDir;

// A copy of the program `name` of this build installed in `folder` (UTF-8).
std::string installed(const std::string& name, const std::string& folder) {
    const std::string file = name + std::string(platform::executableSuffix);
    fs::create_directories(platform::systemPath(folder));
    fs::copy_file(platform::systemPath(std::string(KAVRO_TOOLS_DIR) + "/" + file),
                  platform::systemPath(folder + "/" + file), fs::copy_options::overwrite_existing);
    return folder + "/" + name;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        found.push_back(line);
    }
    return found;
}

// A small generated case in `root`, analysed by the engine `engine`; the run's outcome.
RunResult analysed(const std::string& engine, const std::string& root) {
    const RunResult generated =
        testing_support::runTool("generate_case", {"--out", root, "--points", "120"});
    EXPECT_EQ(generated.status, 0) << generated.err;
    std::vector<std::string> options = lines(readFile(platform::systemPath(root + "/command.txt")));
    options.insert(options.end(), {"--root", root});
    return runProgram(engine, options);
}

bool exists(const std::string& utf8) {
    return fs::exists(platform::systemPath(utf8));
}

TEST(ProgramPaths, programsInAndOnFoldersNamedOutsideAscii) {
    TempDir dir;
    const std::string programs = dir.path().string() + "/Kavro Ärzte";
    const std::string engine = installed("kavro-engine", programs);
    const std::string exporter = installed("kavro-export", programs);
    const std::string importer = installed("kavro-import", programs);
    const std::string mesh =
        dir.write("Exporte/herz.mesh", "#TriangulatedMeshVersion2.0\n[GeneralAttributes]\n"
                                       "NumVertex = 4\nNumTriangle = 2\n[VerticesSection]\n"
                                       "0 = 0 0 0 0 0 1 0\n1 = 10 0 0 0 0 1 0\n"
                                       "2 = 0 10 0 0 0 1 0\n3 = 10 10 0 0 0 1 0\n"
                                       "[TrianglesSection]\n0 = 0 1 2 0 0 1 0\n"
                                       "1 = 1 3 2 0 0 1 0\n");
    const std::string points =
        dir.write("Exporte/punkte.csv", "Point Name,X,Y,Z,LAT\nP0,0,0,0,10\nP1,10,0,0,20\n");
    for (const std::string name : {"Jürgen Müller", "日本 症例"}) {
        SCOPED_TRACE(name);
        const std::string root = dir.path().string() + "/" + name;
        const RunResult run = analysed(engine, root);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const auto record =
            nlohmann::json::parse(readFile(platform::systemPath(root + "/output/run.json")));
        EXPECT_EQ(record["settings"]["root"], root);
        EXPECT_NE(record["command_line"][0].get<std::string>().find("Kavro Ärzte"),
                  std::string::npos)
            << record["command_line"][0];
        EXPECT_TRUE(exists(root + "/output/summary.json"));

        const RunResult exported = runProgram(exporter, {root});
        EXPECT_EQ(exported.status, 0) << exported.out << exported.err;
        EXPECT_TRUE(exists(root + "/output/vtk/mesh_t0.vtp"));

        const std::string imported = root + " import";
        const RunResult import =
            runProgram(importer, {"--mesh", mesh, "--points", points, "--out", imported});
        EXPECT_EQ(import.status, 0) << import.out << import.err;
        EXPECT_TRUE(exists(imported + "/input/map.txt"));
        EXPECT_NE(import.out.find(name), std::string::npos) << import.out;
    }
}

TEST(ProgramPaths, caseFolderBeyondMaxPath) {
    if (!platform::longPathsEnabled()) {
        GTEST_SKIP() << "this Windows takes no paths of 260 characters and more (long paths are "
                        "not enabled)";
    }
    TempDir dir;
    const std::string root = dir.path().string() + "/" + std::string(100, 'a') + "/" +
                             std::string(100, 'b') + "/" + std::string(100, 'c') + "/case";
    const RunResult run = analysed(std::string(KAVRO_ENGINE_PATH), root);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(exists(root + "/output/summary.json"));
}

} // namespace
