#include "core/error.h"
#include "core/version.h"
#include "interop/importer.h"
#include "interop/windowsPaths.h"
#include "output/folderLock.h"
#include "support/testSupport.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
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

// Every file and folder under `folder`, by relative path, with each file's bytes: a folder as
// it was, to compare with what it became.
std::map<std::string, std::string> tree(const std::filesystem::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        entries[entry.path().lexically_relative(folder).generic_string()] =
            entry.is_directory() ? "<folder>" : readFile(entry.path());
    }
    return entries;
}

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
        {"import.json",
         "Option --name: 'import.json' would overwrite the record of the import; choose another "
         "name"},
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

// An import is one unit: a second import into a case that stops at any step leaves the earlier
// input as it was, and no temporary folder behind.
TEST(Importer, aFailedImportLeavesTheEarlierInputAsItWas) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    namespace fs = std::filesystem;
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::function<void(const Fixture&)> fault;
        std::string logged;  // after "[ERROR] ", with ROOT for the case folder
        std::string message; // with ROOT for the case folder
    };
    const std::string leftAsItWas = " could not be written; the case folder is left as it was";
    const std::vector<Case> cases = {
        {"a control character in a point name",
         [](const Fixture& f) {
             f.dir.write("export/points.csv",
                         "X,Y,Z,LAT,Point Name\n0.5,0,1,5,A\n10,0,2,6,B\0C\n"s);
         },
         "",
         "POINTS, line 3: the point name 'B?C' (column Point Name) holds a control character, "
         "U+0000 at character 2: a name must be printable text; correct it in the table"},
        // Refused before anything is renamed: the map before it would already be replaced.
        {"a read-only mesh file",
         [](const Fixture& f) {
             fs::permissions(f.dir.path() / "case/input/LAT_mesh_p3.txt",
                             fs::perms::owner_read | fs::perms::group_read);
         },
         "Unable to write file: ROOT/input/LAT_mesh_p3.txt (Permission denied)\n",
         "Import stopped: ROOT/input/LAT_mesh_p3.txt" + leftAsItWas},
        // The record is renamed last: the map, mesh and triangles renamed before it are put back.
        {"a folder where the record goes",
         [](const Fixture& f) {
             fs::remove(f.dir.path() / "case/input/import.json");
             fs::create_directory(f.dir.path() / "case/input/import.json");
         },
         "Unable to write file: ROOT/input/import.json (Is a directory)\n",
         "Import stopped: ROOT/input/import.json" + leftAsItWas},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::string out;
        importCapturing(f.settings, out);
        c.fault(f);
        const auto before = tree(f.settings.root);
        // With an offset every LAT of the map would change.
        f.settings.latOffset = {LatOffset::Kind::Fixed, 50};
        const auto withNames = [&](std::string text) {
            for (const auto& [from, to] :
                 {std::pair<std::string, std::string>{"ROOT", f.settings.root},
                  {"POINTS", f.settings.pointsFile}}) {
                if (const std::size_t at = text.find(from); at != std::string::npos) {
                    text.replace(at, from.size(), to);
                }
            }
            return text;
        };
        EXPECT_RUN_ERROR(importCapturing(f.settings, out), withNames(c.message), exitData);
        EXPECT_EQ(out, c.logged.empty() ? "" : "[ERROR] " + withNames(c.logged));
        EXPECT_EQ(tree(f.settings.root), before);
    }
}

// A failed import creates nothing that was not there: no ROOT, input/, output/ or lock file.
TEST(Importer, aFailedImportCreatesNothing) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    struct Case {
        const char* name;
        std::string root; // under the fixture's folder
        std::function<void(Fixture&)> fault;
        std::string message; // after ROOT
    };
    const std::string longName(250, 'm');
    const std::vector<Case> cases = {
        {"an output folder that is a file", "case",
         [](Fixture& f) { f.dir.write("case/output", ""); }, ""},
        // The name fits the file system, its temporary file does not: the map fails to be
        // written in a case folder made for it.
        {"a map that cannot be written", "new/deeper/case",
         [&](Fixture& f) { f.settings.name = longName; },
         "/input/" + longName + " could not be written; the case folder is left as it was"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.settings.root = (f.dir.path() / c.root).string();
        c.fault(f);
        const auto before = tree(f.dir.path());
        std::string out;
        try {
            importCapturing(f.settings, out);
            ADD_FAILURE() << "the import did not stop";
        } catch (const RunError& e) {
            EXPECT_EQ(e.status(), exitData);
            if (!c.message.empty()) {
                EXPECT_EQ(std::string(e.what()), "Import stopped: " + f.settings.root + c.message);
            }
        }
        EXPECT_EQ(tree(f.dir.path()), before);
    }
}

// Point names of exports written on Windows are read, with one warning; the record holds them
// in UTF-8, and a path that is not UTF-8 does not stop it.
TEST(Importer, readsPointNamesOfWindowsExports) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    Fixture f;
    f.settings.pointsFile = f.dir.write("export/Messung \xE9.csv", "Point Name,X,Y,Z,LAT\n"
                                                                   "Punkt \xE9,0.5,0,1,5\n"
                                                                   "B,10,0,2,6\n"
                                                                   "\x93"
                                                                   "C\x94,0,10,3,7\n");
    std::string out;
    importCapturing(f.settings, out);
    EXPECT_EQ(out, "[WARNING] " + f.settings.pointsFile +
                       ", line 2: the point name 'Punkt \xC3\xA9' is not UTF-8 and is read as "
                       "Windows-1252 (Latin-1), the encoding of exports written on Windows (2 "
                       "names in all)\n");
    const auto record = nlohmann::json::parse(f.input("import.json"));
    std::vector<std::string> names;
    for (const auto& point : record.at("points")) {
        names.push_back(point.at("name").get<std::string>());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Punkt \xC3\xA9", "B",
                                               "\xE2\x80\x9C"
                                               "C\xE2\x80\x9D"}));
    const std::string pointsFile = record.at("points_file").get<std::string>();
    EXPECT_TRUE(pointsFile.ends_with("/export/Messung \xEF\xBF\xBD.csv")) << pointsFile;
}

// Under the lock, the temporary folders that killed imports left in ROOT go; nothing else does.
TEST(Importer, removesTheTemporaryFoldersOfKilledImports) {
    Fixture f;
    f.dir.write("case/input.tmp-abcdefghij12/map.txt", "0 : 1 2 3 4\n");
    f.dir.write("case/input.tmp-mine/notes.txt", "kept\n");
    std::string out;
    importCapturing(f.settings, out);
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(f.settings.root)) {
        entries.push_back(entry.path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"input", "input.tmp-mine", "output"}));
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
    const std::string output = f.settings.root + "/output";
    std::filesystem::create_directories(output);
    const FolderLock held(output);
    const auto before = tree(f.settings.root);
    const auto busy =
        testing_support::runTool("kavro-import", {"--mesh", f.settings.meshFile, "--points",
                                                  f.settings.pointsFile, "--out", f.settings.root});
    EXPECT_EQ(busy.status, exitData);
    EXPECT_EQ(busy.out, "[ERROR] The output folder " + output +
                            " is in use: another run of KAVRO holds it; wait for it to end\n");
    // Not even input/.
    EXPECT_EQ(tree(f.settings.root), before);
}

} // namespace
