#include "core/error.h"
#include "interop/exporter.h"
#include "interop/htmlReport.h"
#include "interop/recordedFiles.h"
#include "output/runRecord.h"
#include "support/testSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

// kavro-export --html: the data the page is built from, read back out of report.html. The page
// itself is tested in a browser (web/test/report.test.mjs).
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::readFile;
using testing_support::TempDir;

// A copy of a case of tests/interop/data ("single": an output mesh of three of the five input
// vertices, which have three triangles, a loop through the three map points and a focal arrow;
// "series": two windows).
struct Case {
    TempDir dir;
    std::string root;

    std::string folder;

    explicit Case(const std::string& name, const std::string& caseFolder = "case")
        : root((dir.path() / caseFolder).string()), folder(caseFolder) {
        fs::copy(std::string(KAVRO_SOURCE_DIR) + "/tests/interop/data/" + name, root,
                 fs::copy_options::recursive);
    }
    void write(const std::string& relative, const std::string& text) const {
        dir.write(folder + "/" + relative, text);
    }
    // The record of a complete run with `settings`, listing every file now in output/.
    void record(const std::string& settings) const {
        RunRecord r;
        r.program = "kavro-engine";
        r.started = "2026-12-25T03:40:00Z";
        r.finished = r.started;
        r.status = "complete";
        r.settings = settings;
        r.files = testing_support::recordedFilesOf(root + "/output");
        // The engine lists its summary too.
        if (fs::exists(root + "/output/summary.json")) {
            const std::string text = readFile(root + "/output/summary.json");
            r.files.push_back(
                {"summary.json", text.size(),
                 static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))});
        }
        const testing_support::CapturedLog captured;
        ASSERT_TRUE(writeRunRecord(root + "/output", r, captured.log())) << captured.text();
    }
    // The summary a run of this version would write for "single" (tests/interop/data/single-
    // summary): its loop ranked 1, a focal source ranked 2, an import's offset of 20 ms.
    json summary() const {
        return json::parse(readFile(std::string(KAVRO_SOURCE_DIR) +
                                    "/tests/interop/data/single-summary/summary.json"));
    }
    // Exports with the report and returns the page; `log` receives what the export logged.
    std::string report(std::string* log = nullptr) const {
        const testing_support::CapturedLog captured;
        ExportSettings settings;
        settings.root = root;
        settings.html = true;
        exportResults(settings, captured.log());
        if (log != nullptr) {
            *log = captured.text();
        }
        return readFile(root + "/output/report.html");
    }
};

const std::string dataStart = "<script type=\"application/json\" id=\"kavro-data\">";

json dataOf(const std::string& page) {
    const std::size_t from = page.find(dataStart);
    EXPECT_NE(from, std::string::npos);
    const std::size_t begin = from + dataStart.size();
    return json::parse(page.substr(begin, page.find("</script>", begin) - begin));
}

TEST(HtmlReport, singleMapFromTheResultFiles) {
    Case c("single");
    // Three arrows from two focal points; the record gives the cycle length.
    c.write("output/result_focal_t0.csv", "10,0,0,1,0,0,0,0,0,2,0\n10,0,0,1,0,0,0,0,0,1,0\n"
                                          "0,10,0,1,0,0,0,1,0,2,0\n");
    c.record(R"({"period": 300})");
    const std::string page = c.report();
    EXPECT_FALSE(viewerScript().empty());
    EXPECT_NE(page.find(std::string(viewerScript())), std::string::npos);
    const json data = dataOf(page);

    // Which run the page is of, for a reader who compares it with output/run.json.
    EXPECT_EQ(data["run"], "Results of the run of 2026-12-25T03:40:00Z (complete)");
    EXPECT_EQ(data["runStarted"], "2026-12-25T03:40:00Z");
    EXPECT_FALSE(data["series"]);
    // The five input vertices and their triangles; activation times on the three the output
    // mesh matched, none on the other two.
    EXPECT_EQ(data["mesh"]["positions"].size(), 15u);
    EXPECT_EQ(data["mesh"]["triangles"], json::parse("[0,1,2,1,3,2,1,4,3]"));
    ASSERT_EQ(data["times"].size(), 1u);
    const json& t0 = data["times"][0];
    EXPECT_EQ(t0["lat"], json::parse("[null,12.5,40,75,null]"));
    EXPECT_EQ(t0["scar"], json::parse("[0]"));
    EXPECT_EQ(data["points"]["positions"], json::parse("[10,0,0,0,10,0,10,10,0]"));

    EXPECT_EQ(t0["latSource"], "display mesh");
    EXPECT_TRUE(t0["displayLat"].is_null());
    EXPECT_EQ(t0["roc"], json::parse("[10,10,0]"));
    EXPECT_TRUE(data["latOffset"].is_null());

    ASSERT_EQ(t0["loops"].size(), 1u);
    EXPECT_EQ(t0["loops"][0]["path"], json::parse("[10,0,0,0,10,0,10,10,0]"));
    EXPECT_EQ(t0["loops"][0]["cycle"], 300);
    EXPECT_TRUE(t0["loops"][0]["rank"].is_null());
    EXPECT_EQ(t0["focal"], json::parse(R"([{"point":0,"position":[10,0,0],"arrows":2},
                                           {"point":1,"position":[0,10,0],"arrows":1}])"));
    // Without summary.json: the searches' findings, not ranked, and no answer.
    const json& findings = t0["findings"];
    EXPECT_EQ(findings["source"], "result files");
    EXPECT_EQ(findings["note"], "no summary.json of this version: the loops and focal points of "
                                "the searches, not ranked");
    EXPECT_FALSE(findings["ranked"]);
    EXPECT_TRUE(findings["answer"].is_null());
    EXPECT_EQ(findings["sources"], json::array());
    EXPECT_EQ(findings["circuits"], 1);
    EXPECT_EQ(findings["focal"], 2);
    EXPECT_EQ(findings["cycles"], json::parse("[300]"));
    ASSERT_EQ(findings["table"].size(), 3u);
    EXPECT_EQ(findings["table"][0]["kind"], "reentrant circuit");
    EXPECT_EQ(findings["table"][0]["detail"], "cycle 300 ms, 30 mm around, support 3");
    EXPECT_EQ(findings["table"][2]["detail"], "point 1, 1 arrow");
}

TEST(HtmlReport, timeSeriesWindowsAndTheCycleAtTheLoop) {
    Case c("series");
    const json data = dataOf(c.report());
    // No run record: the page cannot name a run.
    EXPECT_TRUE(data["run"].is_null());
    EXPECT_TRUE(data.contains("runStarted"));
    EXPECT_TRUE(data["runStarted"].is_null());
    EXPECT_TRUE(data["series"]);
    ASSERT_EQ(data["times"].size(), 2u);
    EXPECT_EQ(data["times"][0]["t"], 0);
    EXPECT_EQ(data["times"][1]["t"], 100);
    // Every node of the loop activates 300 ms after its activation in the window.
    EXPECT_EQ(data["times"][0]["loops"][0]["cycle"], 300);
    EXPECT_EQ(data["times"][0]["findings"]["focal"], 0);
    EXPECT_EQ(data["times"][1]["findings"]["circuits"], 0);
    EXPECT_EQ(data["times"][1]["findings"]["focal"], 1);
    // The window's activation times and directions are those of its front file.
    EXPECT_EQ(data["times"][1]["lat"], json::parse("[null,null,null,160,null]"));
    EXPECT_EQ(data["times"][1]["arrows"]["positions"], json::parse("[0,10,0]"));
    EXPECT_EQ(data["times"][1]["arrows"]["directions"], json::parse("[1,0,0]"));
}

TEST(HtmlReport, arrowsAreSparse) {
    Case c("series");
    // 41 directions 0.5 mm apart along x: one per cube of 6 mm.
    std::string front = "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed\n";
    std::string mesh;
    for (int k = 0; k <= 40; ++k) {
        const std::string x = std::to_string(0.5 * k);
        mesh += std::to_string(k) + " : " + x + " 0.25 0 -1\n";
        front += "100,1," + x + ",0.25,0,0,1,0\n";
    }
    c.write("input/LAT_mesh_p4.txt", mesh);
    c.write("output/LAT_mesh_p4.txt", mesh);
    c.write("output/front_t100_p4.csv", front);
    c.write("output/roc_t100_p4.txt", "");
    const json arrows = dataOf(c.report())["times"][1]["arrows"];
    EXPECT_EQ(arrows["positions"], json::parse("[0,0.25,0,6,0.25,0,12,0.25,0,18,0.25,0]"));
}

TEST(HtmlReport, theAnswerOfTheSummary) {
    Case c("single");
    c.write("output/summary.json", c.summary().dump(1));
    c.record(R"({"period": 300})");
    const std::string page = c.report();
    const json data = dataOf(page);
    const std::string answer =
        "Reentrant circuit around (6.7, 3.3, 0.0) mm, cycle 300 ms (1 of 2 ranked sources)";
    EXPECT_NE(page.find("<title>" + answer + " - KAVRO: "), std::string::npos);
    EXPECT_EQ(data["latOffset"], 20);
    const json& t0 = data["times"][0];
    EXPECT_EQ(t0["loops"][0]["rank"], 1);
    const json& findings = t0["findings"];
    EXPECT_EQ(findings["source"], "summary.json");
    EXPECT_TRUE(findings["note"].is_null());
    EXPECT_EQ(findings["answer"], answer);
    EXPECT_TRUE(findings["ranked"]);
    EXPECT_EQ(findings["circuits"], 1);
    EXPECT_EQ(findings["focal"], 1);
    EXPECT_EQ(findings["cycles"], json::parse("[300]"));
    EXPECT_EQ(findings["warnings"], json::parse(R"(["Few measured points: 3"])"));
    EXPECT_EQ(findings["sources"], json::parse(R"([
        {"rank": 1, "kind": "circuit", "position": [6.66667, 3.33333, 0],
         "path": [10, 0, 0, 0, 10, 0, 10, 10, 0], "loop": 0},
        {"rank": 2, "kind": "focal", "position": [10, 0, 0], "path": [], "loop": null}])"));
    // A circuit's row gives its loop's cycle and how much of it the circuit covers; a focal
    // source's its earliest time, also on the mapping system's clock.
    ASSERT_EQ(findings["table"].size(), 2u);
    EXPECT_EQ(findings["table"][0],
              json::parse(R"({"rank": 1, "kind": "reentrant circuit", "x": 6.66667,
                              "y": 3.33333, "z": 0,
                              "detail": "cycle 300 ms, covers 87 % of the cycle, score 0.9"})"));
    EXPECT_EQ(findings["table"][1]["detail"],
              "score 0.33, earliest 12.3 ms (-7.7 ms on the mapping system), 1 focal arrow");
}

TEST(HtmlReport, theSurfaceShowsTheTimesThatWereRanked) {
    Case c("single");
    // The fields file's rows in another order than the mesh; vertex 0 without a direction.
    c.write("output/fields_t0.csv",
            "vertex,x,y,z,lat_ms,distance_mm,speed_mm_per_ms,dir_x,dir_y,dir_z,divergence\n"
            "4,20,10,0,90,6,0.5,0,1,0,-0.25\n2,0,10,0,41,0,0.6,0.6,0.8,0,0.1\n"
            "0,0,0,0,5,2.5,nan,nan,nan,nan,nan\n3,10,10,0,76,0.5,0.7,1,0,0,0\n"
            "1,10,0,0,13.5,1,0.8,0,-1,0,0.3\n");
    const json t0 = dataOf(c.report())["times"][0];
    EXPECT_EQ(t0["latSource"], "fields");
    EXPECT_EQ(t0["lat"], json::parse("[5,13.5,41,76,90]"));
    // The display mesh's times are the layer beside them.
    EXPECT_EQ(t0["displayLat"], json::parse("[null,12.5,40,75,null]"));
    // The arrows follow the fields' directions (the front file has one only at vertex 2).
    EXPECT_EQ(t0["arrows"]["positions"], json::parse("[10,0,0,0,10,0,10,10,0,20,10,0]"));
    EXPECT_EQ(t0["arrows"]["directions"], json::parse("[0,-1,0,0.6,0.8,0,1,0,0,0,1,0]"));
}

TEST(HtmlReport, findingsOfEarlierSummariesComeFromTheResultFiles) {
    Case c("single");
    // Schema 1, with its ranked sources in the sources file of that run.
    json summary = c.summary();
    summary["schema"] = 1;
    c.write("output/summary.json", summary.dump(1));
    c.write("output/sources_t0.csv",
            "rank,kind,x,y,z,vertex,score,cycle_share,earliest_ms,focal_arrows\n"
            "1,focal,10,0,0,1,0.4,0.5,12.5,2\n");
    std::string log;
    json findings = dataOf(c.report(&log))["times"][0]["findings"];
    EXPECT_NE(log.find("summary.json is of schema 1, from an earlier version of KAVRO"),
              std::string::npos)
        << log;
    EXPECT_EQ(findings["source"], "result files");
    EXPECT_EQ(findings["note"], "no summary.json of this version: the ranked sources are those "
                                "of the sources file, without the answer in words");
    EXPECT_TRUE(findings["ranked"]);
    EXPECT_TRUE(findings["answer"].is_null());
    EXPECT_EQ(findings["sources"], json::parse(R"([{"rank": 1, "kind": "focal",
                                                    "position": [10, 0, 0], "path": [],
                                                    "loop": null}])"));
    // Later schemas add keys: read as this one.
    summary["schema"] = 3;
    summary["added_later"] = true;
    c.write("output/summary.json", summary.dump(1));
    findings = dataOf(c.report())["times"][0]["findings"];
    EXPECT_EQ(findings["source"], "summary.json");
    EXPECT_EQ(findings["sources"].size(), 2u);
}

TEST(HtmlReport, aFolderNameCannotEndTheScript) {
#ifdef _WIN32
    GTEST_SKIP() << "'<' and '>' cannot be part of a folder name on Windows";
#endif
    Case c("single", "<script>x<!--");
    const std::string page = c.report();
    const json data = dataOf(page);
    EXPECT_EQ(data["title"], "KAVRO: " + c.root);
    // The page's own two script elements, and the name escaped in the title.
    std::size_t scripts = 0;
    for (std::size_t at = page.find("<script"); at != std::string::npos;
         at = page.find("<script", at + 1)) {
        ++scripts;
    }
    EXPECT_EQ(scripts, 2u);
    EXPECT_NE(page.find("&lt;script&gt;x&lt;!--</title>"), std::string::npos);
}

} // namespace
