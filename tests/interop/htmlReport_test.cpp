#include "core/error.h"
#include "interop/exporter.h"
#include "interop/htmlReport.h"
#include "interop/recordedFiles.h"
#include "output/runRecord.h"
#include "support/testSupport.h"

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
        const testing_support::CapturedLog captured;
        ASSERT_TRUE(writeRunRecord(root + "/output", r, captured.log())) << captured.text();
    }
    // Exports with the report and returns the page.
    std::string report() const {
        const testing_support::CapturedLog captured;
        ExportSettings settings;
        settings.root = root;
        settings.html = true;
        exportResults(settings, captured.log());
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

    EXPECT_EQ(data["run"], "Results of the run of 2026-12-25T03:40:00Z (complete)");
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

    ASSERT_EQ(t0["loops"].size(), 1u);
    EXPECT_EQ(t0["loops"][0]["path"], json::parse("[10,0,0,0,10,0,10,10,0]"));
    EXPECT_EQ(t0["loops"][0]["cycle"], 300);
    EXPECT_EQ(t0["focal"], json::parse(R"([{"point":0,"position":[10,0,0],"arrows":2},
                                           {"point":1,"position":[0,10,0],"arrows":1}])"));
    const json& findings = t0["findings"];
    EXPECT_EQ(findings["source"], "result files");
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

TEST(HtmlReport, findingsOfSummaryJson) {
    Case c("single");
    const std::string summary =
        R"({"schema": 1, "sources": [
              {"rank": 1, "kind": "focal", "x": 1, "y": 2, "z": 3, "score": 0.9, "focal_arrows": 4},
              {"rank": 2, "kind": "circuit", "x": 4, "y": 5, "z": 6, "score": 0.5},
              {"rank": 3, "kind": "focal", "x": 7, "y": 8, "z": 9, "score": 0.25}],
            "fields": {"time": 0, "cycle_length_ms": 250}})";
    c.write("output/summary.json", summary);
    json findings = dataOf(c.report())["times"][0]["findings"];
    EXPECT_EQ(findings["source"], "summary.json");
    EXPECT_EQ(findings["circuits"], 1);
    EXPECT_EQ(findings["focal"], 2);
    EXPECT_EQ(findings["cycles"], json::parse("[250]"));
    ASSERT_EQ(findings["table"].size(), 3u);
    EXPECT_EQ(findings["table"][0], json::parse(R"({"rank":1,"kind":"focal","x":1,"y":2,"z":3,
                                                    "detail":"score 0.9, 4 focal arrows"})"));
    EXPECT_EQ(findings["table"][1]["kind"], "reentrant circuit");

    // The title counts what the engine counted at that time (fourteen focal points merge into
    // fewer ranked sites); a circuit's row says how much of the cycle it covers, in words.
    c.write("output/summary.json",
            R"({"schema": 1, "times": [{"time": 0, "loop_count": 3, "focal_point_count": 14}],
                "sources": [{"rank": 1, "kind": "circuit", "x": 4, "y": 5, "z": 6, "score": 1,
                             "cycle_share": 0.874, "earliest_ms": 0.237598, "focal_arrows": 0},
                            {"rank": 2, "kind": "focal", "x": 7, "y": 8, "z": 9,
                             "score": 0.3333, "earliest_ms": 12.34, "focal_arrows": 1}],
                "fields": {"time": 0}})");
    findings = dataOf(c.report())["times"][0]["findings"];
    EXPECT_EQ(findings["circuits"], 3);
    EXPECT_EQ(findings["focal"], 14);
    EXPECT_EQ(findings["table"][0]["detail"], "covers 87 % of the cycle, score 1");
    EXPECT_EQ(findings["table"][1]["detail"], "score 0.33, earliest 12.3 ms, 1 focal arrow");

    // A summary of another time leaves this one to the result files; one that is not a summary
    // stops the export.
    c.write("output/summary.json", R"({"schema": 1, "sources": [], "fields": {"time": 40}})");
    EXPECT_EQ(dataOf(c.report())["times"][0]["findings"]["source"], "result files");
    c.write("output/summary.json", R"({"schema": 3})");
    EXPECT_RUN_ERROR(c.report(),
                     (fs::path(c.root) / "output" / "summary.json").string() +
                         " is not a summary of schema 1 or 2 with its sources",
                     exitData);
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
