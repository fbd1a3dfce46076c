#include "core/error.h"
#include "core/version.h"
#include "interop/exporter.h"
#include "output/folderLock.h"
#include "support/testSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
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
    void write(const std::string& relative, const std::string& text) const {
        dir.write(fs::path(root).filename().string() + "/" + relative, text);
    }
};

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
    CaseCopy c("single");
    std::string out;
    const std::vector<std::string> report = exportCapturing({c.root, {}}, out);
    const std::string vtk = c.root + "/output/vtk/";
    const std::vector<std::string> expected = {
        "Wrote " + vtk + "mesh_t0.vtp: 5 points, 3 triangles",
        "Wrote " + vtk + "loops_t0.vtp: 1 loop",
        "Wrote " + vtk + "focal_t0.vtp: 1 focal arrow",
    };
    EXPECT_EQ(report, expected);
    EXPECT_EQ(out, "");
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

TEST(Exporter, withoutTheInputMeshThePointsAreVertices) {
    CaseCopy c("single");
    fs::remove(c.path("input/LAT_mesh_p5.txt"));
    std::string out;
    const std::vector<std::string> report = exportCapturing({c.root, {}}, out);
    EXPECT_EQ(report.front(), "Wrote " + c.root + "/output/vtk/mesh_t0.vtp: 3 points, as vertices");
    EXPECT_EQ(out, "[WARNING] " + c.path("input/mesh_triangles.txt") +
                       " is not used: no mesh file in " + c.root + "/input holds every point of " +
                       c.path("output/LAT_mesh_p3.txt") +
                       ", so the mesh is written as vertices\n"
                       "[WARNING] Scar points of " +
                       c.path("output/scar_p3.csv") +
                       " that are not on the exported mesh and are not marked: 1\n");
}

TEST(Exporter, timeSeriesGetsACollection) {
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

TEST(Exporter, faultsOfTheOutputFolder) {
    struct Case {
        const char* name;
        const char* file; // written with `text`, or removed when text is null
        const char* text;
        std::string message; // with ROOT for the case folder
        int status = exitData;
    };
    const std::vector<Case> cases = {
        {"loop node beyond the points", "output/result_loops_t0.csv",
         "0,0,0,3,0.1,0.05,30,0,0,7,0.5\n",
         "ROOT/output/result_loops_t0.csv, line 1: point 7 is not among the 3 points of the run"},
        {"loop node without phase", "output/result_loops_t0.csv", "0,0,0,3,0.1,0.05,30,0,0,1\n",
         "ROOT/output/result_loops_t0.csv, line 1: a node without its phase"},
        {"focal partner beyond the points", "output/result_focal_t0.csv",
         "10,0,0,1,0,0,0,0,0,3,0\n",
         "ROOT/output/result_focal_t0.csv, line 1: point 3 is not among the 3 points of the run"},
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
        {"triangle beyond the vertices", "input/mesh_triangles.txt", "0 1 2\n1 3 9\n",
         "ROOT/input/mesh_triangles.txt, line 2: '9' is not a vertex id of the 5 mesh vertices"},
        {"triangle of two corners", "input/mesh_triangles.txt", "0 1\n",
         "ROOT/input/mesh_triangles.txt, line 1: expected three vertex ids \"v0 v1 v2\""},
        {"mesh line without label", "output/LAT_mesh_p3.txt", "10 0 0 12.5 -1000.0 0.8\n",
         "ROOT/output/LAT_mesh_p3.txt, line 1: no ' : ' after the point label"},
        {"two runs in one folder", "output/LAT_p4.txt", "0 : 1 2 3 4\n",
         "ROOT/output holds the files of several runs (point counts 3, 4); empty it and run the "
         "engine again"},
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
        std::string message = k.message;
        for (std::size_t at = message.find("ROOT"); at != std::string::npos;
             at = message.find("ROOT", at + c.root.size())) {
            message.replace(at, 4, c.root);
        }
        std::string out;
        EXPECT_RUN_ERROR(exportCapturing({c.root, {}}, out), message, k.status);
    }
}

TEST(ExporterProgram, exitStatusAndConsole) {
    CaseCopy c("series");
    auto run = [](const std::vector<std::string>& args) {
        return testing_support::runTool("kavro-export", args);
    };
    const auto done = run({c.root, "--time", "0"});
    EXPECT_EQ(done.status, exitOk) << done.out << done.err;
    EXPECT_TRUE(done.out.starts_with("Wrote " + c.root + "/output/vtk/mesh_t0.vtp: 5 points"))
        << done.out;

    const auto version = run({"--version"});
    EXPECT_EQ(version.status, exitOk);
    EXPECT_EQ(version.out, "kavro-export " + std::string(projectVersion) + "\n");
    EXPECT_EQ(version.err, "");

    const auto unknownTime = run({c.root, "--time", "50"});
    EXPECT_EQ(unknownTime.status, exitUsage);
    EXPECT_EQ(unknownTime.out,
              "[ERROR] No results for time 50 in " + c.root + "/output; times found: 0, 100\n");

    const auto noRoot = run({});
    EXPECT_EQ(noRoot.status, exitUsage);
    EXPECT_EQ(noRoot.out, "");

    const std::string missing = (c.dir.path() / "nowhere").string();
    const auto noFolder = run({missing});
    EXPECT_EQ(noFolder.status, exitData);
    EXPECT_EQ(noFolder.out, "[ERROR] No output folder: " + missing + "/output\n");
}

TEST(ExporterProgram, writesNothingWhileARunHoldsTheFolder) {
    CaseCopy c("single");
    const FolderLock held(c.path("output"));
    const auto busy = testing_support::runTool("kavro-export", {c.root});
    EXPECT_EQ(busy.status, exitData);
    EXPECT_EQ(busy.out, "[ERROR] The output folder " + c.path("output") +
                            " is in use: another run of KAVRO holds it; wait for it to end\n");
    EXPECT_FALSE(fs::exists(c.path("output/vtk")));
}

} // namespace
