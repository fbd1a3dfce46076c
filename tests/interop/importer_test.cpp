#include "core/error.h"
#include "core/version.h"
#include "interop/importer.h"
#include "interop/windowsPaths.h"
#include "output/folderLock.h"
#include "support/testSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing_support::readFile;
using testing_support::TempDir;

const char* const meshText = "#TriangulatedMeshVersion2.0\r\n"
                             "[GeneralAttributes]\r\n"
                             "NumVertex = 4\r\n"
                             "NumTriangle = 3\r\n"
                             "[VerticesSection]\r\n"
                             "0 = 0.5 0 0 0 0 1 0\r\n"
                             "1 = 10 0 0 0 0 1 0\r\n"
                             "2 = 0 10 0 0 0 1 0\r\n"
                             "3 = 10.1234567 10 -2.25 0 0 1 0\r\n"
                             "[TrianglesSection]\r\n"
                             "0 = 0 1 2 0 0 1 0\r\n"
                             "1 = 1 3 2 0 0 1 -1000000\r\n"
                             "2 = 2 3 0 0 0 1 0\r\n";

// Three annotated points at 1, 2 and 3 from their nearest vertex, and one without annotation.
std::string pointsText(const std::vector<std::string>& lats) {
    return "X,Y,Z,LAT\n"
           "0.5,0,1," +
           lats[0] +
           "\n"
           "9,9,9,-10000\n"
           "10,0,2," +
           lats[1] +
           "\n"
           "0,10,3," +
           lats[2] + "\n";
}

struct Fixture {
    TempDir dir;
    ImportSettings settings;

    explicit Fixture(const std::vector<std::string>& lats = {"-20", "0", "30"}) {
        settings.meshFile = dir.write("export/heart.mesh", meshText);
        settings.pointsFile = dir.write("export/points.csv", pointsText(lats));
        settings.root = (dir.path() / "case").string();
    }
    std::string input(const std::string& name) const {
        return readFile(dir.path() / "case" / "input" / name);
    }
};

// The import's summary; `out` receives what it logged, also when it throws.
ImportSummary importCapturing(const ImportSettings& settings, std::string& out) {
    const testing_support::CapturedLog captured;
    try {
        ImportSummary summary = importCase(settings, captured.log());
        out = captured.text();
        return summary;
    } catch (...) {
        out = captured.text();
        throw;
    }
}

TEST(Importer, writesTheCaseFolder) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    Fixture f({"-20", "0", "30.25"});
    f.settings.name = "heart map.txt";
    std::string out;
    const ImportSummary s = importCapturing(f.settings, out);

    EXPECT_EQ(f.input("heart map.txt"), "0 : 0.5 0 1 -20\n"
                                        "1 : 10 0 2 0\n"
                                        "2 : 0 10 3 30.25\n");
    // Every vertex, hidden triangles or not, in the engine's number format.
    EXPECT_EQ(f.input("LAT_mesh_p3.txt"), "0 : 0.5 0 0 -1\n"
                                          "1 : 10 0 0 -1\n"
                                          "2 : 0 10 0 -1\n"
                                          "3 : 10.1235 10 -2.25 -1\n");
    EXPECT_EQ(f.input("mesh_triangles.txt"), "0 1 2\n2 3 0\n");
    EXPECT_TRUE(std::filesystem::is_directory(f.dir.path() / "case" / "output"));

    const std::string root = f.settings.root;
    const std::vector<std::string> expected = {
        "Points read       : 4",
        "Points kept       : 3",
        "Points dropped    : 1 (LAT -10000, no annotation)",
        "Mesh vertices     : 4",
        "Visible triangles : 2 (1 hidden)",
        "LAT offset        : 0 ms (added to every LAT)",
        "LAT range         : -20 to 30.25 ms (as written)",
        "Median distance   : 2 (from a point to the nearest mesh vertex)",
        "Map file          : " + root + "/input/heart map.txt",
        "Mesh file         : " + root + "/input/LAT_mesh_p3.txt",
        "Triangles file    : " + root + "/input/mesh_triangles.txt",
    };
    EXPECT_EQ(summaryLines(s), expected);
    EXPECT_EQ(engineCommand(f.settings, s),
              "kavro-engine --aop 3 --mode 1 --root " + root + " --latfile 'heart map.txt'");
    // The LAT range is 50.25 ms; a range of exactly 50 needs more than 50.
    EXPECT_EQ(cycleAboveRange(s), 60);
    ImportSummary exact = s;
    exact.latMin = 0;
    exact.latMax = 50;
    EXPECT_EQ(cycleAboveRange(exact), 60);
    exact.latMax = 49.9;
    EXPECT_EQ(cycleAboveRange(exact), 50);
}

TEST(Importer, latOffsetMovesNegativeTimes) {
    struct Case {
        const char* name;
        std::vector<std::string> lats;
        LatOffset offset;
        std::string written; // the map's LAT column
        std::string summaryLine;
        std::string warning; // the console output
    };
    const std::string warningMinus20 =
        "[WARNING] 1 of 3 points have a negative LAT (earliest -20 ms); the analysis drops "
        "negative times on the mesh: --lat-offset auto would add 20 ms\n";
    const std::vector<Case> cases = {
        {"as they are, warned", {"-20", "0", "30"}, {}, "-20 0 30", "0 ms", warningMinus20},
        {"auto", {"-20", "0", "30"}, {LatOffset::Kind::Auto, 0}, "0 20 50", "20 ms", ""},
        {"fixed", {"-20", "0", "30"}, {LatOffset::Kind::Fixed, 100}, "80 100 130", "100 ms", ""},
        {"fixed, not enough",
         {"-20", "0", "30"},
         {LatOffset::Kind::Fixed, 10},
         "-10 10 40",
         "10 ms",
         "[WARNING] 1 of 3 points have a negative LAT (earliest -10 ms); the analysis drops "
         "negative times on the mesh: --lat-offset auto would add 20 ms\n"},
        {"no negative time", {"5", "10", "30"}, {}, "5 10 30", "0 ms", ""},
        {"auto without negative time",
         {"5", "10", "30"},
         {LatOffset::Kind::Auto, 0},
         "0 5 25",
         "-5 ms",
         ""},
        {"auto from zero", {"0", "10", "30"}, {LatOffset::Kind::Auto, 0}, "0 10 30", "0 ms", ""},
        {"fraction",
         {"-208.3", "-100.1", "0"},
         {LatOffset::Kind::Auto, 0},
         "0 108.2 208.3",
         "208.3 ms",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.lats);
        f.settings.latOffset = c.offset;
        std::string out;
        const ImportSummary s = importCapturing(f.settings, out);
        std::string lats;
        const std::string map = f.input("map.txt");
        for (std::size_t start = 0; start < map.size();) {
            const std::size_t end = map.find('\n', start);
            const std::string line = map.substr(start, end - start);
            if (!lats.empty()) {
                lats += ' ';
            }
            lats += line.substr(line.rfind(' ') + 1);
            start = end + 1;
        }
        EXPECT_EQ(lats, c.written);
        EXPECT_EQ(summaryLines(s)[5],
                  "LAT offset        : " + c.summaryLine + " (added to every LAT)");
        EXPECT_EQ(out, c.warning);
    }
}

TEST(Importer, parsesTheLatOffsetOption) {
    struct Case {
        const char* text;
        LatOffset offset;
    };
    const std::vector<Case> cases = {
        {"auto", {LatOffset::Kind::Auto, 0}},
        {"12.5", {LatOffset::Kind::Fixed, 12.5}},
        {"-208", {LatOffset::Kind::Fixed, -208}},
        {" 40 ", {LatOffset::Kind::Fixed, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseLatOffset(c.text), c.offset);
    }
    for (const char* text : {"", "Auto", "12ms", "nan", "inf"}) {
        SCOPED_TRACE(text);
        EXPECT_RUN_ERROR(parseLatOffset(text),
                         "Option --lat-offset: '" + std::string(text) +
                             "' is neither a number of milliseconds nor auto",
                         exitUsage);
    }
}

TEST(Importer, refusesMapNamesOutsideTheInputFolderOrOverTheMesh) {
    struct Case {
        const char* name;
        std::string message;
    };
    const std::string notPlain = "' is not a plain file name for the map inside ROOT/input/";
    const std::string overMesh = "' would overwrite the mesh file of the case; choose another name";
    const std::vector<Case> cases = {
        {"", "Option --name: '" + notPlain},
        {"..", "Option --name: '.." + notPlain},
        {"../map.txt", "Option --name: '../map.txt" + notPlain},
        {"LAT_mesh_p3.txt", "Option --name: 'LAT_mesh_p3.txt" + overMesh},
        {"mesh_triangles.txt", "Option --name: 'mesh_triangles.txt" + overMesh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.settings.name = c.name;
        std::string out;
        EXPECT_RUN_ERROR(importCapturing(f.settings, out), c.message, exitUsage);
        EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "case"));
    }
}

TEST(Importer, refusesTablesWithNothingToAnalyse) {
    struct Case {
        const char* name;
        std::string table;
        std::string message; // after "<points file>: "
    };
    const std::vector<Case> cases = {
        {"header only", "X,Y,Z,LAT\n", "no point rows under the header"},
        {"no annotation at all", "X,Y,Z,LAT\n1,2,3,-10000\n",
         "every point has the LAT -10000 (no annotation): there is nothing to analyse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.dir.write("export/points.csv", c.table);
        std::string out;
        EXPECT_RUN_ERROR(importCapturing(f.settings, out), f.settings.pointsFile + ": " + c.message,
                         exitData);
    }
}

TEST(ImporterProgram, exitStatusAndConsole) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    Fixture f;
    const std::vector<std::string> base = {
        "--mesh", f.settings.meshFile, "--points", f.settings.pointsFile, "--out", f.settings.root};

    auto run = [](std::vector<std::string> args) {
        return testing_support::runTool("kavro-import", args);
    };
    std::vector<std::string> withAuto = base;
    withAuto.insert(withAuto.end(), {"--lat-offset", "auto"});
    const auto done = run(withAuto);
    EXPECT_EQ(done.status, exitOk) << done.out << done.err;
    EXPECT_EQ(done.err, "");
    EXPECT_NE(done.out.find("\nLAT offset        : 20 ms (added to every LAT)\n"),
              std::string::npos)
        << done.out;
    EXPECT_TRUE(done.out.ends_with(
        "For a reentrant tachycardia CYCLE_LENGTH is its cycle length. For a focal or PVC map\n"
        "give a cycle longer than the LAT range of 50 ms, for example --period 60: the analysis "
        "then reads\n"
        "the map as one beat (unless its earliest and latest activations meet along a front),\n"
        "and a shorter cycle would fold the latest activations onto the earliest and show a\n"
        "circuit that is not there.\n"
        "Analyse the case (put the cycle length in ms in place of CYCLE_LENGTH):\n"
        "  kavro-engine --aop 3 --mode 1 --root " +
        f.settings.root + " --latfile map.txt --period CYCLE_LENGTH\n"))
        << done.out;
    EXPECT_EQ(done.out.find("[WARNING]"), std::string::npos) << done.out;

    // Results of an analysis of the earlier input are named, and left.
    f.dir.write("case/output/result_loops_t0.csv", "");
    f.dir.write("case/output/run.json", "{}");
    const auto again = run(withAuto);
    EXPECT_EQ(again.status, exitOk);
    EXPECT_TRUE(again.out.starts_with("[WARNING] " + f.settings.root +
                                      "/output holds 2 files of an earlier analysis "
                                      "(result_loops_t0.csv, run.json): they belong to the input "
                                      "before this import; run the engine again\n"))
        << again.out;
    EXPECT_TRUE(std::filesystem::exists(f.settings.root + "/output/run.json"));
    std::filesystem::remove(f.settings.root + "/output/result_loops_t0.csv");
    std::filesystem::remove(f.settings.root + "/output/run.json");

    std::vector<std::string> negativeValue = base;
    negativeValue.insert(negativeValue.end(), {"--lat-offset", "-5"});
    const auto negative = run(negativeValue);
    EXPECT_EQ(negative.status, exitOk);
    EXPECT_TRUE(negative.out.starts_with("[WARNING] 2 of 3 points have a negative LAT "
                                         "(earliest -25 ms);"))
        << negative.out;

    // Without the options the program requires.
    const auto version = run({"--version"});
    EXPECT_EQ(version.status, exitOk);
    EXPECT_EQ(version.out, "kavro-import " + std::string(projectVersion) + "\n");
    EXPECT_EQ(version.err, "");

    const auto noMesh = run({"--points", f.settings.pointsFile, "--out", f.settings.root});
    EXPECT_EQ(noMesh.status, exitUsage);
    EXPECT_EQ(noMesh.out, "");
    EXPECT_TRUE(noMesh.err.starts_with("Flag '--mesh' is required\n")) << noMesh.err;

    std::vector<std::string> badOffset = base;
    badOffset.insert(badOffset.end(), {"--lat-offset", "soon"});
    const auto offset = run(badOffset);
    EXPECT_EQ(offset.status, exitUsage);
    EXPECT_EQ(offset.out, "[ERROR] Option --lat-offset: 'soon' is neither a number of "
                          "milliseconds nor auto\n");

    f.dir.write("export/points.csv", "X,Y,Z,LAT\n1,2,3,4\n1,2,x,4\n");
    const auto broken = run(base);
    EXPECT_EQ(broken.status, exitData);
    EXPECT_EQ(broken.out, "[ERROR] " + f.settings.pointsFile +
                              ", line 3: 'x' in column Z is not a finite number\n");
}

TEST(ImporterProgram, writesNothingIntoACaseThatARunHolds) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    Fixture f;
    const std::filesystem::path input = std::filesystem::path(f.settings.root) / "input";
    const std::string output = f.settings.root + "/output";
    std::filesystem::create_directories(input);
    std::filesystem::create_directories(output);
    const FolderLock held(output);
    const auto busy =
        testing_support::runTool("kavro-import", {"--mesh", f.settings.meshFile, "--points",
                                                  f.settings.pointsFile, "--out", f.settings.root});
    EXPECT_EQ(busy.status, exitData);
    EXPECT_EQ(busy.out, "[ERROR] The output folder " + output +
                            " is in use: another run of KAVRO holds it; wait for it to end\n");
    EXPECT_TRUE(std::filesystem::is_empty(input));
}

} // namespace
