#include "core/error.h"
#include "core/version.h"
#include "interop/exporter.h"
#include "interop/recordedFiles.h"
#include "interop/vtkFile.h"
#include "interop/windowsPaths.h"
#include "output/folderLock.h"
#include "output/runRecord.h"
#include "support/testSupport.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;

// A copy of a hand-made case folder under tests/interop/data: "single" is a single map whose
// output mesh holds vertices 1, 2 and 3 of the five-vertex input mesh, "series" a time series
// of two windows.
struct CaseCopy {
    TempDir dir;
    std::string root;

    explicit CaseCopy(const std::string& name) : root((dir.path() / name).string()) {
        fs::copy(std::string(KAVRO_SOURCE_DIR) + "/tests/interop/data/" + name, root,
                 fs::copy_options::recursive);
    }
    std::string path(const std::string& relative) const { return root + "/" + relative; }
    // The same path as the programs write it in their messages, with the system's separators.
    std::string shown(const std::string& relative) const {
        return (fs::path(root) / relative).make_preferred().string();
    }
    void write(const std::string& relative, const std::string& text) const {
        dir.write(fs::path(root).filename().string() + "/" + relative, text);
    }

    // The run record the engine leaves, listing every file now in the output folder as put in
    // place by the run of `started` with `settings`.
    void record(const std::string& status = "complete", int exitStatus = exitOk,
                const std::string& error = "") const {
        RunRecord r;
        r.program = "kavro-engine";
        r.version = std::string(projectVersion);
        r.started = started;
        r.finished = status == "running" ? "" : started;
        r.status = status;
        r.exitStatus = exitStatus;
        r.error = error;
        r.settings = settings;
        r.files = testing_support::recordedFilesOf(path("output"));
        // The engine lists its summary too.
        if (fs::exists(path("output/summary.json"))) {
            const std::string text = readFile(path("output/summary.json"));
            r.files.push_back(
                {"summary.json", text.size(),
                 static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))});
        }
        const testing_support::CapturedLog captured;
        ASSERT_TRUE(writeRunRecord(path("output"), r, captured.log())) << captured.text();
    }
    // The summary a run of this version would write for "single" (tests/interop/data/single-
    // summary): its loop ranked 1 with the cycle 300 ms, and a focal source ranked 2.
    void addSummary() const {
        write("output/summary.json", readFile(std::string(KAVRO_SOURCE_DIR) +
                                              "/tests/interop/data/single-summary/summary.json"));
    }

    std::string started = "2026-12-25T03:40:00Z";
    std::string settings = "{}";
};

// The warning of a folder without summary.json (as every hand-made case here is).
std::string noSummary(const std::string& root) {
    return "[WARNING] " + root +
           "/output/summary.json is missing, as in a folder of an earlier version of KAVRO: the "
           "findings shown are those of the result files\n";
}

// `message` with every "ROOT" replaced by `root`.
std::string rooted(std::string message, const std::string& root) {
    for (std::size_t at = message.find("ROOT"); at != std::string::npos;
         at = message.find("ROOT", at + root.size())) {
        message.replace(at, 4, root);
    }
    return message;
}

// The export's report lines; `out` receives what it logged, also when it throws.
std::vector<std::string> exportCapturing(const ExportSettings& settings, std::string& out) {
    const testing_support::CapturedLog captured;
    try {
        std::vector<std::string> report = exportResults(settings, captured.log());
        out = captured.text();
        return report;
    } catch (...) {
        out = captured.text();
        throw;
    }
}

TEST(Exporter, singleMapOnTheInputSurface) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    CaseCopy c("single");
    c.record();
    std::string out;
    const std::vector<std::string> report = exportCapturing({c.root, {}}, out);
    const std::string vtk = c.root + "/output/vtk/";
    const std::vector<std::string> expected = {
        "Wrote " + vtk + "mesh_t0.vtp: 5 points, 3 triangles",
        "Wrote " + vtk + "loops_t0.vtp: 1 loop",
        "Wrote " + vtk + "focal_t0.vtp: 1 focal arrow",
    };
    EXPECT_EQ(report, expected);
    EXPECT_EQ(out,
              "[INFO] Results of the run of 2026-12-25T03:40:00Z (complete)\n" + noSummary(c.root));
    EXPECT_NE(readFile(vtk + "mesh_t0.vtp")
                  .find("<Piece NumberOfPoints=\"5\" NumberOfVerts=\"0\" NumberOfLines=\"0\" "
                        "NumberOfStrips=\"0\" NumberOfPolys=\"3\">"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(vtk + "results.pvd"));

    // Same folder, same bytes.
    const std::string first = readFile(vtk + "mesh_t0.vtp");
    exportCapturing({c.root, {}}, out);
    EXPECT_EQ(readFile(vtk + "mesh_t0.vtp"), first);
}

// `values` as the text of a VTK Int32 or Float32 data array.
template <typename Value>
std::string arrayText(const std::vector<Value>& values) {
    std::vector<unsigned char> bytes;
    const std::uint64_t size = values.size() * sizeof(Value);
    for (std::size_t k = 0; k < 8; ++k) {
        bytes.push_back(static_cast<unsigned char>(size >> (8 * k)));
    }
    for (const Value value : values) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (std::size_t k = 0; k < 4; ++k) {
            bytes.push_back(static_cast<unsigned char>(bits >> (8 * k)));
        }
    }
    return base64(bytes);
}

// Whether the .vtp text holds the data array `name` of `type` with exactly `values`.
template <typename Value>
bool holdsArray(const std::string& vtp, const std::string& type, const std::string& name,
                const std::vector<Value>& values) {
    return vtp.find("<DataArray type=\"" + type + "\" Name=\"" + name +
                    "\" NumberOfComponents=\"1\" format=\"binary\">\n          " +
                    arrayText(values) + "\n") != std::string::npos;
}

TEST(Exporter, theFindingsAreThoseOfTheSummary) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    CaseCopy c("single");
    c.addSummary();
    c.record();
    std::string out;
    const std::vector<std::string> report = exportCapturing({c.root, {}}, out);
    EXPECT_EQ(out, "[INFO] Results of the run of 2026-12-25T03:40:00Z (complete)\n");
    // The run wrote no sources file: the ranked sources are the summary's.
    const std::string vtk = c.root + "/output/vtk/";
    ASSERT_EQ(report.size(), 4u);
    EXPECT_EQ(report[3], "Wrote " + vtk + "sources_t0.vtp: 2 ranked sources");
    const std::string sources = readFile(vtk + "sources_t0.vtp");
    EXPECT_TRUE(holdsArray(sources, "Int32", "rank", std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(holdsArray(sources, "Float32", "score", std::vector<float>{0.9f, 0.3333f}));
    EXPECT_TRUE(holdsArray(sources, "Int32", "vertex", std::vector<std::int32_t>{3, 1}));
    // The loop carries its rank and cycle.
    const std::string loops = readFile(vtk + "loops_t0.vtp");
    EXPECT_TRUE(holdsArray(loops, "Int32", "amount", std::vector<std::int32_t>{3}));
    EXPECT_TRUE(holdsArray(loops, "Int32", "rank", std::vector<std::int32_t>{1}));
    EXPECT_TRUE(holdsArray(loops, "Float32", "cycle", std::vector<float>{300}));
    EXPECT_TRUE(holdsArray(loops, "Int32", "node", std::vector<std::int32_t>{0, 1, 2}));
}

TEST(Exporter, aSummaryThatDoesNotFitATimeLeavesItToTheResultFiles) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        bool recorded;
        std::string warning; // with ROOT for the case folder
    };
    const std::vector<Case> cases = {
        {"summary of another time",
         [](nlohmann::json& s) {
             s["times"][0]["time"] = 40;
             s["fields"]["time"] = 40;
         },
         true,
         "ROOT/output/summary.json holds no findings of time 0: those of the result files are "
         "shown"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CaseCopy c("single");
        c.addSummary();
        nlohmann::json summary = nlohmann::json::parse(readFile(c.path("output/summary.json")));
        k.change(summary);
        c.write("output/summary.json", summary.dump(1));
        if (k.recorded) {
            c.record();
        }
        std::string out;
        const std::vector<std::string> report = exportCapturing({c.root, {}}, out);
        EXPECT_NE(out.find("[WARNING] " + rooted(k.warning, c.root) + "\n"), std::string::npos)
            << out;
        // The result files have no ranking and no ranks.
        EXPECT_EQ(report.size(), 3u);
        EXPECT_TRUE(holdsArray(readFile(c.root + "/output/vtk/loops_t0.vtp"), "Int32", "rank",
                               std::vector<std::int32_t>{0}));
    }

    // Without a record a summary of another run cannot be told from the run's own: the folder
    // is refused.
    CaseCopy c("single");
    c.addSummary();
    nlohmann::json summary = nlohmann::json::parse(readFile(c.path("output/summary.json")));
    summary["times"][0]["loops"] = nlohmann::json::array();
    summary["sources"][0]["loop"] = nullptr;
    c.write("output/summary.json", summary.dump(1));
    std::string out;
    EXPECT_RUN_ERROR(exportCapturing({c.root, {}}, out),
                     rooted("ROOT/output/summary.json disagrees with "
                            "ROOT/output/result_loops_t0.csv: it holds 0 loops at time 0, and the "
                            "loop file 1. They are of different runs, and without the run record "
                            "(output/run.json) the files of the last one cannot be told apart: "
                            "copy run.json with them, or empty the output folder and run the "
                            "engine again",
                            c.root),
                     exitData);
}

TEST(Exporter, withoutTheInputMeshThePointsAreVertices) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    CaseCopy c("single");
    c.record();
    fs::remove(c.path("input/LAT_mesh_p5.txt"));
    std::string out;
    const std::vector<std::string> report = exportCapturing({c.root, {}}, out);
    EXPECT_EQ(report.front(), "Wrote " + c.root + "/output/vtk/mesh_t0.vtp: 3 points, as vertices");
    EXPECT_EQ(out, "[INFO] Results of the run of 2026-12-25T03:40:00Z (complete)\n" +
                       noSummary(c.root) + "[WARNING] " + c.path("input/mesh_triangles.txt") +
                       " is not used: no mesh file in " + c.root + "/input holds every point of " +
                       c.path("output/LAT_mesh_p3.txt") +
                       ", so the mesh is written as vertices\n"
                       "[WARNING] Scar points of " +
                       c.path("output/scar_p3.csv") +
                       " that are not on the exported mesh and are not marked: 1\n");
}

TEST(Exporter, timeSeriesGetsACollection) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    CaseCopy c("series");
    std::string out;
    const std::vector<std::string> all = exportCapturing({c.root, {}}, out);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0], "Wrote " + c.root + "/output/vtk/mesh_t0.vtp: 5 points, as vertices");
    EXPECT_EQ(all[3], "Wrote " + c.root + "/output/vtk/mesh_t100.vtp: 5 points, as vertices");
    EXPECT_EQ(all[6], "Wrote " + c.root + "/output/vtk/results.pvd: 2 time steps");

    CaseCopy one("series");
    const std::vector<std::string> window = exportCapturing({one.root, 100}, out);
    const std::vector<std::string> expected = {
        "Wrote " + one.root + "/output/vtk/mesh_t100.vtp: 5 points, as vertices",
        "Wrote " + one.root + "/output/vtk/loops_t100.vtp: 0 loops",
        "Wrote " + one.root + "/output/vtk/focal_t100.vtp: 1 focal arrow",
    };
    EXPECT_EQ(window, expected);
    EXPECT_FALSE(fs::exists(one.root + "/output/vtk/mesh_t0.vtp"));
    EXPECT_FALSE(fs::exists(one.root + "/output/vtk/results.pvd"));
}

TEST(Exporter, findsTimesAndPointCountsOnlyInTheNamesTheEngineWrites) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    CaseCopy c("series");
    const std::string loops = readFile(c.path("output/result_loops_t0.csv"));
    c.write("output/result_loops_t-50.csv", loops); // a window that starts before 0
    // Files the engine does not write: no time 7 or 0 again, no point count 3, 5 or 6.
    for (const char* name : {"result_loops_t007.csv", "result_loops_t-0.csv",
                             "result_loops_t100.csv~", "old_result_loops_t7.csv"}) {
        c.write(std::string("output/") + name, loops);
    }
    for (const char* name : {"LAT_p04.txt", "LAT_p3.txt.bak", "LAT_mesh_p-5.txt", "LAT_p6x.txt"}) {
        c.write(std::string("output/") + name, "0 : 1 2 3 4\n");
    }
    std::string out;
    const std::vector<std::string> report = exportCapturing({c.root, {}}, out);
    ASSERT_EQ(report.size(), 10u);
    EXPECT_EQ(report[0], "Wrote " + c.root + "/output/vtk/mesh_t-50.vtp: 5 points, as vertices");
    EXPECT_EQ(report[3], "Wrote " + c.root + "/output/vtk/mesh_t0.vtp: 5 points, as vertices");
    EXPECT_EQ(report[6], "Wrote " + c.root + "/output/vtk/mesh_t100.vtp: 5 points, as vertices");
    EXPECT_EQ(report[9], "Wrote " + c.root + "/output/vtk/results.pvd: 3 time steps");
    EXPECT_RUN_ERROR(exportCapturing({c.root, 7}, out),
                     "No results for time 7 in " + c.root + "/output; times found: -50, 0, 100",
                     exitUsage);
}

TEST(Exporter, takesTheResultFilesOfTheRecordedRunOnly) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    // A narrower run after a wider one: the windows from 200 on are the wider run's.
    CaseCopy c("series");
    c.record();
    c.write("output/result_loops_t200.csv", readFile(c.path("output/result_loops_t0.csv")));
    c.write("output/result_focal_t200.csv", "");
    c.write("output/front_t200_p4.csv", readFile(c.path("output/front_t100_p4.csv")));
    std::string out;
    const std::vector<std::string> report = exportCapturing({c.root, {}}, out);
    ASSERT_EQ(report.size(), 7u);
    EXPECT_EQ(report.back(), "Wrote " + c.root + "/output/vtk/results.pvd: 2 time steps");
    EXPECT_EQ(out, "[INFO] Results of the run of 2026-12-25T03:40:00Z (complete)\n"
                   "[WARNING] 3 result files in " +
                       c.root +
                       "/output are not of the run of 2026-12-25T03:40:00Z and left out "
                       "(front_t200_p4.csv, result_focal_t200.csv, ...)\n" +
                       noSummary(c.root));
    EXPECT_FALSE(fs::exists(c.path("output/vtk/mesh_t200.vtp")));
    EXPECT_TRUE(fs::exists(c.path("output/result_loops_t200.csv")));

    // A folder without a record (deleted, or of an earlier version): every window in it, with
    // a warning, as long as its files agree.
    fs::remove(c.path("output/run.json"));
    const std::vector<std::string> all = exportCapturing({c.root, {}}, out);
    EXPECT_EQ(all.back(), "Wrote " + c.root + "/output/vtk/results.pvd: 3 time steps");
    EXPECT_EQ(out, "[WARNING] " + c.root +
                       "/output has no run record (output/run.json): every result file in it is "
                       "taken as one run, and files that disagree with each other are refused\n" +
                       noSummary(c.root) + "[INFO] The export in " + c.path("output") + " (" +
                       c.path("output/export.json") +
                       ") is of the run of 2026-12-25T03:40:00Z: this export of results without "
                       "a run record replaces it whole\n");
}

// output/export.json of the case.
nlohmann::json exportRecordOf(const CaseCopy& c) {
    return nlohmann::json::parse(readFile(c.path("output/export.json")));
}

// The files of output/vtk/ and output/report.html as an export record lists them: by name inside
// output/, with their bytes and line feeds, sorted by name.
nlohmann::json exportedFilesOf(const CaseCopy& c) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(c.path("output/vtk"))) {
        names.push_back("vtk/" + entry.path().filename().string());
    }
    if (fs::exists(c.path("output/report.html"))) {
        names.emplace_back("report.html");
    }
    std::sort(names.begin(), names.end());
    nlohmann::json files = nlohmann::json::array();
    for (const std::string& name : names) {
        const std::string text = readFile(c.path("output/" + name));
        files.push_back({{"name", name},
                         {"bytes", text.size()},
                         {"lines", std::count(text.begin(), text.end(), '\n')}});
    }
    return files;
}

// The names in output/ of the folders an export works in.
std::vector<std::string> exportFoldersIn(const CaseCopy& c) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(c.path("output"))) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("vtk.")) {
            names.push_back(name);
        }
    }
    return names;
}

TEST(Exporter, anExportOfAnotherRunReplacesTheEarlierOneWhole) {
    CaseCopy c("series");
    c.record();
    std::string out;
    ExportSettings html{c.root, {}, true};
    exportCapturing(html, out);
    nlohmann::json record = exportRecordOf(c);
    EXPECT_EQ(record["program"], "kavro-export");
    EXPECT_EQ(record["run"],
              nlohmann::json::parse(
                  R"({"record": "run.json", "program": "kavro-engine", "version": ")" +
                  std::string(projectVersion) +
                  R"(", "started": "2026-12-25T03:40:00Z", "finished": "2026-12-25T03:40:00Z"})"));
    EXPECT_EQ(record["times"], nlohmann::json::parse("[0, 100]"));
    ASSERT_EQ(record["files"].size(), 8u);
    EXPECT_EQ(record["files"], exportedFilesOf(c));
    EXPECT_EQ(exportFoldersIn(c), std::vector<std::string>{});

    // A later run; its window 0 is exported alone and without the report.
    c.started = "2026-12-26T08:00:00Z";
    c.record();
    const std::vector<std::string> report = exportCapturing({c.root, 0}, out);
    EXPECT_NE(out.find("[INFO] The export in " + c.shown("output") + " (" +
                       c.shown("output/export.json") +
                       ") is of the run of 2026-12-25T03:40:00Z: this export of the run of "
                       "2026-12-26T08:00:00Z replaces it whole\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(report.back(), "Removed " + c.shown("output/report.html") +
                                 ": it was of the run of 2026-12-25T03:40:00Z (kavro-export --html "
                                 "writes the report of this run)");
    record = exportRecordOf(c);
    EXPECT_EQ(record["run"]["started"], "2026-12-26T08:00:00Z");
    EXPECT_EQ(record["times"], nlohmann::json::parse("[0]"));
    const nlohmann::json files =
        nlohmann::json::parse(R"(["vtk/focal_t0.vtp", "vtk/loops_t0.vtp", "vtk/mesh_t0.vtp"])");
    nlohmann::json names = nlohmann::json::array();
    for (const nlohmann::json& file : exportedFilesOf(c)) {
        names.push_back(file["name"]);
    }
    EXPECT_EQ(names, files);
    EXPECT_EQ(record["files"], exportedFilesOf(c));
    EXPECT_EQ(exportFoldersIn(c), std::vector<std::string>{});
}

TEST(Exporter, anExportWithoutTheReportKeepsOnlyTheUnchangedReportOfItsRun) {
    struct Case {
        const char* name;
        std::function<void(CaseCopy&)> change; // after the export with the report
        std::string removed;                   // why the report goes; empty: it stays
    };
    const std::vector<Case> cases = {
        {"the same run", [](CaseCopy&) {}, ""},
        {"the report changed after the export",
         [](CaseCopy& c) { c.write("output/report.html", "<p>notes</p>\n"); },
         "it is not the report that the export record of this run lists"},
        {"a later run",
         [](CaseCopy& c) {
             c.started = "2026-12-26T08:00:00Z";
             c.record();
         },
         "it was of the run of 2026-12-25T03:40:00Z"},
        {"no export record", [](CaseCopy& c) { fs::remove(c.path("output/export.json")); },
         "no export record lists it"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CaseCopy c("single");
        c.record();
        std::string out;
        exportCapturing({c.root, {}, true}, out);
        k.change(c);
        const std::vector<std::string> report = exportCapturing({c.root, {}}, out);
        if (k.removed.empty()) {
            EXPECT_TRUE(fs::exists(c.path("output/report.html")));
            EXPECT_EQ(report.size(), 3u);
        } else {
            EXPECT_FALSE(fs::exists(c.path("output/report.html")));
            EXPECT_EQ(report.back(), "Removed " + c.shown("output/report.html") + ": " + k.removed +
                                         " (kavro-export --html writes the report of this run)");
        }
        EXPECT_EQ(exportRecordOf(c)["files"], exportedFilesOf(c));
    }
}

TEST(Exporter, anExportThatStopsLeavesTheEarlierOneAsItWas) {
    struct Case {
        const char* name;
        // After the first export; window 0 has no loop any more in either case.
        std::function<void(const CaseCopy&)> stop;
        std::function<std::string(const CaseCopy&)> message;
        std::function<std::string(const CaseCopy&)> logged; // a line of the log, or empty
    };
    const std::vector<Case> cases = {
        {"a result file of window 100 that does not fit",
         [](const CaseCopy& c) {
             c.write("output/front_t100_p4.csv",
                     "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed\n160,1.5,99,99,99,1,0,0\n");
         },
         [](const CaseCopy& c) {
             return c.shown("output/front_t100_p4.csv") +
                    ", line 2: point (99, 99, 99) is not a point of the mesh " +
                    c.shown("input/LAT_mesh_p4.txt");
         },
         [](const CaseCopy&) { return std::string(); }},
        {"a file of the earlier export that the user made read-only",
         [](const CaseCopy& c) {
             fs::permissions(c.path("output/vtk/mesh_t100.vtp"),
                             fs::perms::owner_write | fs::perms::group_write |
                                 fs::perms::others_write,
                             fs::perm_options::remove);
         },
         [](const CaseCopy& c) {
             return "Export stopped: " + c.shown("output/vtk/mesh_t100.vtp") +
                    " is read-only; the earlier export is left as it was";
         },
         [](const CaseCopy& c) {
             return "[ERROR] Unable to write file: " + c.shown("output/vtk/mesh_t100.vtp") +
                    " (Permission denied)\n";
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CaseCopy c("series");
        std::string out;
        exportCapturing({c.root, {}}, out);
        const std::string earlierRecord = readFile(c.path("output/export.json"));
        const nlohmann::json earlierFiles = exportedFilesOf(c);
        c.write("output/result_loops_t0.csv", "");
        k.stop(c);
        EXPECT_RUN_ERROR(exportCapturing({c.root, {}}, out), k.message(c), exitData);
        EXPECT_NE(out.find(k.logged(c)), std::string::npos) << out;
        EXPECT_EQ(exportedFilesOf(c), earlierFiles);
        EXPECT_EQ(readFile(c.path("output/export.json")), earlierRecord);
        EXPECT_EQ(exportFoldersIn(c), std::vector<std::string>{});
        std::vector<std::string> temporaries;
        for (const auto& entry : fs::directory_iterator(c.path("output"))) {
            if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
                temporaries.push_back(entry.path().filename().string());
            }
        }
        EXPECT_EQ(temporaries, std::vector<std::string>{});
    }
}

TEST(Exporter, removesWhatAStoppedExportLeft) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    CaseCopy c("single");
    c.record();
    // Left by exports killed on their way: the new folder, the earlier one set aside, and
    // temporary files beside the report and in output/vtk/ (as an earlier version left them).
    c.write("output/vtk.tmp-abcdefghijkl/mesh_t0.vtp", "half");
    c.write("output/vtk.old-0123456789ab/loops_t0.vtp", "earlier");
    c.write("output/report.html.tmp-abcdefghijkl", "half");
    c.write("output/vtk/mesh_t0.vtp.tmp-abcdefghijkl", "half");
    // Not an export's: another name, and a link to a folder elsewhere.
    c.write("output/vtk.tmp-mine/notes.txt", "mine");
    c.write("../elsewhere/keep.txt", "kept");
    fs::create_directory_symlink(c.dir.path() / "elsewhere", c.path("output/vtk.tmp-zzzzzzzzzzzz"));
    std::string out;
    exportCapturing({c.root, {}}, out);
    EXPECT_NE(out.find("[INFO] " + c.path("output/vtk") + " is of an export without a record (" +
                       c.path("output/export.json") +
                       "), of an earlier version of KAVRO or stopped before its end: this export "
                       "replaces it whole\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[INFO] Removed 4 temporary files or folders that a stopped export or run "
                       "left in " +
                       c.path("output") + "\n"),
              std::string::npos)
        << out;
    std::vector<std::string> left = exportFoldersIn(c);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"vtk.tmp-mine", "vtk.tmp-zzzzzzzzzzzz"}));
    EXPECT_FALSE(fs::exists(c.path("output/report.html.tmp-abcdefghijkl")));
    EXPECT_EQ(readFile(c.dir.path() / "elsewhere/keep.txt"), "kept");
    EXPECT_EQ(exportRecordOf(c)["files"], exportedFilesOf(c));
}

// A case imported with an offset of 20 ms: input/map.txt holds each LAT of import.json plus 20.
TEST(Exporter, theSystemsNamesOnlyWhenTheImportRecordDescribesTheMapOfTheRun) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    const std::string map = "0 : 10 0 0 32.5\n1 : 0 10 0 40\n2 : 10 10 0 75\n";
    nlohmann::json imported = {{"schema", 1},           {"program", "kavro-import"},
                               {"map_file", "map.txt"}, {"lat_offset", "fixed"},
                               {"lat_offset_ms", 20.0}, {"points", nlohmann::json::array()}};
    const std::vector<std::array<double, 4>> measured = {
        {10, 0, 0, 12.5}, {0, 10, 0, 20}, {10, 10, 0, 55}};
    for (std::size_t k = 0; k < measured.size(); ++k) {
        imported["points"].push_back({{"index", k},
                                      {"name", "P" + std::to_string(k)},
                                      {"table_line", k + 2},
                                      {"x", measured[k][0]},
                                      {"y", measured[k][1]},
                                      {"z", measured[k][2]},
                                      {"lat_ms", measured[k][3]}});
    }
    struct Case {
        const char* name;
        std::string map;          // input/map.txt
        std::string latfile;      // of the run record; no record when empty
        std::string disagreement; // empty: the points are written
    };
    const std::vector<Case> cases = {
        {"as imported", map, "map.txt", ""},
        {"as imported, without a run record", map, "", ""},
        {"a point more in the map", map + "3 : 5 5 0 50\n", "map.txt",
         "it lists 3 points, the map has 4"},
        {"a point moved", "0 : 10 0 0 32.5\n1 : 0 10.5 0 40\n2 : 10 10 0 75\n", "map.txt",
         "map point 1 is at (0, 10.5, 0) in the map and at (0, 10, 0) in the record"},
        {"LATs without the offset", "0 : 10 0 0 32.5\n1 : 0 10 0 20\n2 : 10 10 0 55\n", "map.txt",
         "2 of its 3 points disagree with the map, the first: map point 1 has the LAT 20 ms in "
         "the map, which minus the offset 20 ms is 0 ms, and 20 ms in the record"},
        {"the run analysed another map", map, "other.txt",
         "it records the map map.txt, but the run analysed other.txt"},
        {"the map is missing", "", "map.txt", "the map is missing"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CaseCopy c("single");
        c.write("input/import.json", imported.dump(1));
        if (!k.map.empty()) {
            c.write("input/map.txt", k.map);
            c.write("input/other.txt", k.map);
        }
        if (!k.latfile.empty()) {
            c.settings = R"({"latfile": ")" + k.latfile + R"(", "period": 300})";
            c.record();
        }
        std::string out;
        const std::vector<std::string> report = exportCapturing({c.root, {}}, out);
        const std::string points = c.path("output/vtk/points_t0.vtp");
        if (k.disagreement.empty()) {
            EXPECT_EQ(out.find("[WARNING] " + c.path("input/import.json")), std::string::npos)
                << out;
            EXPECT_EQ(report.back(), "Wrote " + points + ": 3 measured points");
            EXPECT_TRUE(holdsArray(readFile(points), "Float32", "lat_system",
                                   std::vector<float>{12.5f, 20, 55}));
            EXPECT_TRUE(holdsArray(readFile(points), "Float32", "lat_analysed",
                                   std::vector<float>{32.5f, 40, 75}));
        } else {
            const std::string mapFile =
                c.path("input/" + (k.latfile.empty() ? "map.txt" : k.latfile));
            EXPECT_NE(out.find("[WARNING] " + c.path("input/import.json") + " does not describe " +
                               mapFile + ": " + k.disagreement +
                               ". The export leaves the system's point names and LATs out (no "
                               "points_t<time>.vtp); import the case again to have them\n"),
                      std::string::npos)
                << out;
            EXPECT_FALSE(fs::exists(points));
            EXPECT_EQ(report.size(), 3u);
        }
    }
}

TEST(Exporter, refusesTheRecordOfARunThatDidNotComplete) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    struct Case {
        const char* status;
        int exitStatus;
        const char* error;
        std::string message; // after "The run record ROOT/output/run.json has the status "
    };
    const std::vector<Case> cases = {
        {"running", exitOk, "",
         "\"running\": the run of 2026-12-25T03:40:00Z ended without finishing (it was stopped "
         "or killed), so its results are incomplete; run the engine again"},
        {"failed", exitData, "1 output files could not be written",
         "\"failed\": the run of 2026-12-25T03:40:00Z failed with exit status 2 (1 output files "
         "could not be written), so its results are incomplete; run the engine again"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status);
        CaseCopy c("single");
        c.record(k.status, k.exitStatus, k.error);
        std::string out;
        EXPECT_RUN_ERROR(
            exportCapturing({c.root, {}}, out),
            rooted("The run record ROOT/output/run.json has the status " + k.message, c.root),
            exitData);
        EXPECT_FALSE(fs::exists(c.path("output/vtk")));
    }
}

TEST(Exporter, checksEveryFileItReadsAgainstTheRecord) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    struct Case {
        const char* name;
        const char* file; // written with `text` after the record, or removed when text is null
        const char* text;
        std::string message; // with ROOT for the case folder
    };
    const std::string changed = " where the run record ROOT/output/run.json gives ";
    const std::vector<Case> cases = {
        {"mesh cut short", "output/LAT_mesh_p3.txt", "0 : 10 0 0 12.5 -1000.0 0.8\n",
         "ROOT/output/LAT_mesh_p3.txt has 28 bytes and 1 line" + changed +
             "81 bytes and 3 lines: it was changed after the run"},
        {"mesh emptied", "output/LAT_mesh_p3.txt", "",
         "ROOT/output/LAT_mesh_p3.txt has 0 bytes and 0 lines" + changed +
             "81 bytes and 3 lines: it was changed after the run"},
        {"ROC file of another size", "output/roc_t0_p3.txt", "10,10,0,red\n",
         "ROOT/output/roc_t0_p3.txt has 12 bytes and 1 line" + changed +
             "14 bytes and 1 line: it was changed after the run"},
        {"node coordinates with a line more", "output/LAT_p3.txt",
         "0 : 10 0 0 12.5\n1 : 0 10 0 40\n2 : 10 10 0 75\n3 : 1 2 3 4\n",
         "ROOT/output/LAT_p3.txt has 57 bytes and 4 lines" + changed +
             "45 bytes and 3 lines: it was changed after the run"},
        {"focal file missing", "output/result_focal_t0.csv", nullptr,
         "ROOT/output/result_focal_t0.csv is missing: the run record ROOT/output/run.json lists "
         "it with 23 bytes and 1 line"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CaseCopy c("single");
        c.record();
        if (k.text != nullptr) {
            c.write(k.file, k.text);
        } else {
            fs::remove(c.path(k.file));
        }
        std::string out;
        EXPECT_RUN_ERROR(exportCapturing({c.root, {}}, out), rooted(k.message, c.root), exitData);
    }
}

TEST(Exporter, withoutARecordTheMeshMustHoldThePointsOfTheFilesBesideIt) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    const std::string speed = "speed,x,y,z\n0.8,10,0,0\n0.6,0,10,0\n0.7,10,10,0\n";
    const std::string cutShort =
        " mesh points: the mesh file is cut short or comes from another run";
    struct Case {
        const char* name;
        const char* fixture;
        std::vector<std::pair<std::string, std::string>> files; // written over the fixture's
        std::string message; // with ROOT for the case folder; empty: the export succeeds
    };
    const std::vector<Case> cases = {
        {"single map, whole mesh", "single", {{"output/speed_t0_p3.csv", speed}}, ""},
        {"single map, mesh cut short",
         "single",
         {{"output/speed_t0_p3.csv", speed},
          {"output/LAT_mesh_p3.txt", "0 : 10 0 0 12.5 -1000.0 0.8\n1 : 0 10 0 40 -1000.0 0.6\n"}},
         "ROOT/output/LAT_mesh_p3.txt holds 2 points, but ROOT/output/speed_t0_p3.csv has 3" +
             cutShort},
        {"single map, mesh emptied",
         "single",
         {{"output/speed_t0_p3.csv", speed}, {"output/LAT_mesh_p3.txt", ""}},
         "ROOT/output/LAT_mesh_p3.txt holds 0 points, but ROOT/output/speed_t0_p3.csv has 3" +
             cutShort},
        {"time series without fronts, mesh cut short",
         "series",
         {{"output/LAT_mesh_p4.txt",
           "0 : 0 0 0 -1\n1 : 10 0 0 -1\n2 : 10 10 0 -1\n3 : 0 10 0 -1\n"}},
         "ROOT/output/LAT_mesh_p4.txt holds 4 points, but ROOT/input/LAT_mesh_p4.txt has 5" +
             cutShort},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CaseCopy c(k.fixture);
        for (const auto& [file, text] : k.files) {
            c.write(file, text);
        }
        std::string out;
        if (k.message.empty()) {
            EXPECT_NO_THROW(exportCapturing({c.root, {}}, out));
        } else {
            EXPECT_RUN_ERROR(exportCapturing({c.root, {}}, out), rooted(k.message, c.root),
                             exitData);
        }
    }
}

TEST(Exporter, faultsOfTheOutputFolder) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    struct Case {
        const char* name;
        const char* file; // written with `text`, or removed when text is null
        const char* text;
        std::string message; // with ROOT for the case folder
        int status = exitData;
        // With the run record of the files as they are, else without one (whose readers refuse
        // files that disagree with each other before the export reads them).
        bool recorded = false;
    };
    // How the files of a folder without a run record that disagree are refused.
    const std::string differentRuns = ". They are of different runs, and without the run record "
                                      "(output/run.json) the files of the last one cannot be told "
                                      "apart: copy run.json with them, or empty the output folder "
                                      "and run the engine again";
    const std::vector<Case> cases = {
        {"loop node beyond the points", "output/result_loops_t0.csv",
         "0,0,0,3,0.1,0.05,30,0,0,7,0.5\n",
         "ROOT/output/result_loops_t0.csv disagrees with ROOT/output/LAT_p3.txt: its line 1 "
         "indexes point 7, which is not among the 3 points" +
             differentRuns},
        {"loop node beyond the points of a recorded run", "output/result_loops_t0.csv",
         "0,0,0,3,0.1,0.05,30,0,0,7,0.5\n",
         "ROOT/output/result_loops_t0.csv, line 1: point 7 is not among the 3 points of the run",
         exitData, true},
        {"loop node without phase", "output/result_loops_t0.csv", "0,0,0,3,0.1,0.05,30,0,0,1\n",
         "ROOT/output/result_loops_t0.csv, line 1: a node without its phase"},
        {"focal partner beyond the points", "output/result_focal_t0.csv",
         "10,0,0,1,0,0,0,0,0,3,0\n",
         "ROOT/output/result_focal_t0.csv disagrees with ROOT/output/LAT_p3.txt: its line 1 "
         "indexes point 3, which is not among the 3 points" +
             differentRuns},
        {"focal partner beyond the points of a recorded run", "output/result_focal_t0.csv",
         "10,0,0,1,0,0,0,0,0,3,0\n",
         "ROOT/output/result_focal_t0.csv, line 1: point 3 is not among the 3 points of the run",
         exitData, true},
        {"front row off the mesh", "output/front_t0_p3.csv",
         "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed\n40,2.5,0,10,0,0.6,0.8,0\n"
         "50,2.5,99,99,99,1,0,0\n",
         "ROOT/output/front_t0_p3.csv, line 3: point (99, 99, 99) is not a point of the mesh "
         "ROOT/input/LAT_mesh_p5.txt"},
        {"front file without header", "output/front_t0_p3.csv", "40,2.5,0,10,0,0.6,0.8,0\n",
         "ROOT/output/front_t0_p3.csv, line 1: expected the header "
         "\"color,scalar,x,y,z,x_dir,y_dir,z_dir,speed\""},
        {"ROC point twice", "output/roc_t0_p3.txt", "10,10,0,white\n10,10,0,white\n",
         "ROOT/output/roc_t0_p3.txt, line 2: point (10, 10, 0) is not a point of the mesh "
         "ROOT/input/LAT_mesh_p5.txt"},
        {"fields file without header", "output/fields_t0.csv", "0,0,0,0,5,2.5,1,1,0,0,0\n",
         "ROOT/output/fields_t0.csv, line 1: expected the header "
         "\"vertex,x,y,z,lat_ms,distance_mm,speed_mm_per_ms,dir_x,dir_y,dir_z,divergence\""},
        {"fields row cut short", "output/fields_t0.csv",
         "vertex,x,y,z,lat_ms,distance_mm,speed_mm_per_ms,dir_x,dir_y,dir_z,divergence\n"
         "0,0,0,0,5,2.5,1\n",
         "ROOT/output/fields_t0.csv, line 2: 7 fields where a fields row has 11"},
        {"fields value not a number", "output/fields_t0.csv",
         "vertex,x,y,z,lat_ms,distance_mm,speed_mm_per_ms,dir_x,dir_y,dir_z,divergence\n"
         "0,0,0,0,early,2.5,1,1,0,0,0\n",
         "ROOT/output/fields_t0.csv, line 2: 'early' is not a number"},
        {"source of an unknown kind", "output/sources_t0.csv",
         "rank,kind,x,y,z,vertex,score,cycle_share,earliest_ms,focal_arrows\n"
         "1,rotor,10,10,0,3,0.9,0.75,12.5,0\n",
         "ROOT/output/sources_t0.csv, line 2: 'rotor' is not a source kind (focal, circuit)"},
        {"triangle beyond the vertices", "input/mesh_triangles.txt", "0 1 2\n1 3 9\n",
         "ROOT/input/mesh_triangles.txt, line 2: '9' is not a vertex id of the 5 mesh vertices"},
        {"triangle of two corners", "input/mesh_triangles.txt", "0 1\n",
         "ROOT/input/mesh_triangles.txt, line 1: expected three vertex ids \"v0 v1 v2\""},
        {"mesh line without label", "output/LAT_mesh_p3.txt", "10 0 0 12.5 -1000.0 0.8\n",
         "ROOT/output/LAT_mesh_p3.txt, line 1: no ' : ' after the point label"},
        {"a file where the export's folder goes", "output/vtk", "notes\n",
         "ROOT/output/vtk is not a folder (a file or a link): the export replaces that folder "
         "whole; move it out of the way"},
        {"two runs in one folder", "output/LAT_p4.txt", "0 : 1 2 3 4\n",
         "ROOT/output/LAT_p4.txt disagrees with ROOT/output/LAT_mesh_p3.txt: their point counts "
         "are 4 and 3" +
             differentRuns},
        {"no node coordinates", "output/LAT_p3.txt", nullptr,
         "No node coordinates for the loops and focal sources: neither "
         "ROOT/output/LAT_p3.txt nor ROOT/input/LAT_p3.txt exists"},
        {"no results", "output/result_loops_t0.csv", nullptr,
         "No results in ROOT/output (no result_loops_t<time>.csv)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CaseCopy c("single");
        if (k.text != nullptr) {
            c.write(k.file, k.text);
        } else {
            fs::remove(c.path(k.file));
        }
        if (k.recorded) {
            c.record();
        }
        std::string out;
        EXPECT_RUN_ERROR(exportCapturing({c.root, {}}, out), rooted(k.message, c.root), k.status);
    }
}

TEST(ExporterProgram, exitStatusAndConsole) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    CaseCopy c("series");
    c.record();
    auto run = [](const std::vector<std::string>& args) {
        return testing_support::runTool("kavro-export", args);
    };
    const auto done = run({c.root, "--time", "0"});
    EXPECT_EQ(done.status, exitOk) << done.out << done.err;
    EXPECT_TRUE(done.out.starts_with("[INFO] Results of the run of 2026-12-25T03:40:00Z "
                                     "(complete)\n" +
                                     noSummary(c.root) + "Wrote " + c.root +
                                     "/output/vtk/mesh_t0.vtp: 5 points"))
        << done.out;

    const auto version = run({"--version"});
    EXPECT_EQ(version.status, exitOk);
    EXPECT_EQ(version.out, "kavro-export " + std::string(projectVersion) + "\n");
    EXPECT_EQ(version.err, "");

    const auto unknownTime = run({c.root, "--time", "50"});
    EXPECT_EQ(unknownTime.status, exitUsage);
    EXPECT_EQ(unknownTime.out, "[INFO] Results of the run of 2026-12-25T03:40:00Z (complete)\n" +
                                   noSummary(c.root) + "[ERROR] No results for time 50 in " +
                                   c.root + "/output; times found: 0, 100\n");

    const auto noRoot = run({});
    EXPECT_EQ(noRoot.status, exitUsage);
    EXPECT_EQ(noRoot.out, "");

    const std::string missing = (c.dir.path() / "nowhere").string();
    const auto noFolder = run({missing});
    EXPECT_EQ(noFolder.status, exitData);
    EXPECT_EQ(noFolder.out, "[ERROR] No output folder: " + missing + "/output\n");
}

TEST(ExporterProgram, writesNothingWhileARunHoldsTheFolder) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    CaseCopy c("single");
    const FolderLock held(c.path("output"));
    const auto busy = testing_support::runTool("kavro-export", {c.root});
    EXPECT_EQ(busy.status, exitData);
    EXPECT_EQ(busy.out, "[ERROR] The output folder " + c.path("output") +
                            " is in use: another run of KAVRO holds it; wait for it to end\n");
    EXPECT_FALSE(fs::exists(c.path("output/vtk")));
}

} // namespace
