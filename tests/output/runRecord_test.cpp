#include "core/platform/sha256.h"
#include "output/runRecord.h"
#include "support/testSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>

namespace {

using testing_support::CapturedLog;
using testing_support::TempDir;

RunRecord sampleRecord() {
    RunRecord record;
    record.program = "kavro-engine";
    record.version = "1.2.3";
    record.commandLine = {"kavro-engine", "--aop", "500", "--root", "case with \"quotes\""};
    record.started = "2026-12-25T03:40:00Z";
    record.finished = "2026-12-25T03:41:02Z";
    record.status = "failed";
    record.exitStatus = 2;
    record.error = "No point could be read from the mesh file x";
    record.settings = R"({"aop":500,"variance":0.3,"parameters":{"cvmins":[0.5,0.4]}})";
    record.files = {{"LAT_p182.txt", 9001, 182}, {"result_loops_t0.csv", 0, 0}};
    record.sha256 = {
        {"LAT_p182.txt", "a1e6dc5bb3b4e0d3bd5e2e8ef3c9c1c2a62f5e4d1a7a94cd0b5f0b7c2e9d8f10"},
        {"result_loops_t0.csv",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}};
    return record;
}

TEST(RunRecord, readsBackWhatItWrote) {
    const TempDir dir;
    const CapturedLog captured;
    const RunRecord record = sampleRecord();
    ASSERT_TRUE(writeRunRecord(dir.path().string(), record, captured.log()));
    EXPECT_EQ(readRunRecord(dir.path().string()), record);

    RunRecord running = record;
    running.finished.clear();
    running.status = "running";
    running.exitStatus = 0;
    running.error.clear();
    running.files.clear();
    running.sha256.clear();
    ASSERT_TRUE(writeRunRecord(dir.path().string(), running, captured.log()));
    EXPECT_EQ(readRunRecord(dir.path().string()), running);
    EXPECT_EQ(captured.text(), "");
}

TEST(RunRecord, aFolderWithoutARecordHasNoneAndABrokenOneStops) {
    const TempDir dir;
    EXPECT_EQ(readRunRecord(dir.path().string()), std::nullopt);
    const std::string file = (dir.path() / RunRecord::fileName).string();
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"{\"schema\": 1, \"program\"", "it is not JSON"},
        {"{\"schema\": 2}", "its schema is not 1"},
        {R"({"schema": 1, "program": "p", "version": "v", "command_line": [], "started": "s",
             "finished": null, "status": "complete", "exit_status": 0, "settings": {},
             "files": [{"name": "a.txt", "bytes": 1, "lines": 0, "sha256": "E3B0C442"}]})",
         "the SHA-256 it gives a.txt is not 64 lower-case hexadecimal digits"},
        {R"({"schema": 1, "program": "p", "version": "v", "command_line": [], "started": "s",
             "finished": null, "status": "complete", "exit_status": 0, "settings": {},
             "files": [{"name": "a.txt", "bytes": 1e30, "lines": 0}]})",
         "the bytes it gives a.txt is not a whole number of the range of a file's size"},
        {R"({"schema": 1, "program": "p", "version": "v", "command_line": [], "started": "s",
             "finished": null, "status": "complete", "exit_status": 0, "settings": {},
             "files": [{"name": "a.txt", "bytes": 1, "lines": -1}]})",
         "the lines it gives a.txt is not a whole number of the range of a file's size"},
        {"{\"schema\": 1, \"program\": \"x\"}", "it does not have the form of a run record"},
        {"[1, 2]", "it does not have the form of a run record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dir.write(RunRecord::fileName, c.text);
        try {
            readRunRecord(dir.path().string());
            ADD_FAILURE() << "no error";
        } catch (const RunError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("The run record " + file +
                                                          " cannot be read: " + c.why))
                << e.what();
            EXPECT_EQ(e.status(), exitData);
        }
    }
}

// The record holds the SHA-256 of every file it lists, beside its size and lines, as the file
// is in the folder when the record is written; a file that cannot be read then is listed without
// one, with a warning.
TEST(RunRecord, holdsTheSha256OfEveryListedFile) {
    const TempDir dir;
    const std::string loops = "14.8,2,0,3,0.1,0.05,30,0,0,1,0.5,2,1\n";
    dir.write("result_loops_t0.csv", loops);
    dir.write("vtk/mesh_t0.vtp", "<VTKFile/>");
    RunRecord record = sampleRecord();
    record.sha256.clear();
    record.files = {
        {"gone.csv", 3, 1}, {"result_loops_t0.csv", loops.size(), 1}, {"vtk/mesh_t0.vtp", 10, 0}};
    const CapturedLog captured;
    ASSERT_TRUE(writeRunRecord(dir.path().string(), record, captured.log()));
    const std::string gone = (dir.path() / "gone.csv").string();
    EXPECT_EQ(captured.text(), "[WARNING] Unable to open file: " + gone +
                                   " (No such file or directory): the run record lists gone.csv "
                                   "without its SHA-256\n");

    const nlohmann::json written =
        nlohmann::json::parse(testing_support::readFile(dir.path() / RunRecord::fileName));
    EXPECT_EQ(written["files"][1], nlohmann::json({{"name", "result_loops_t0.csv"},
                                                   {"bytes", loops.size()},
                                                   {"lines", 1},
                                                   {"sha256", platform::sha256Hex(loops)}}));
    EXPECT_FALSE(written["files"][0].contains("sha256"));

    const std::optional<RunRecord> read = readRunRecord(dir.path().string());
    ASSERT_TRUE(read.has_value());
    const std::map<std::string, std::string> expected = {
        {"result_loops_t0.csv", platform::sha256Hex(loops)},
        {"vtk/mesh_t0.vtp", platform::sha256Hex("<VTKFile/>")}};
    EXPECT_EQ(read->sha256, expected);
    EXPECT_EQ(read->files, record.files);
}

// A record of an earlier version, whose files have no SHA-256, reads as one without any.
TEST(RunRecord, aRecordWithoutSha256ReadsWithNone) {
    const TempDir dir;
    dir.write(RunRecord::fileName, R"({"schema": 1, "program": "kavro-engine", "version": "0.1.0",
        "command_line": [], "started": "2026-12-25T03:40:00Z", "finished": "2026-12-25T03:41:02Z",
        "status": "complete", "exit_status": 0, "settings": {},
        "files": [{"name": "result_loops_t0.csv", "bytes": 40, "lines": 1}]})");
    const std::optional<RunRecord> read = readRunRecord(dir.path().string());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->files, (std::vector<WrittenFile>{{"result_loops_t0.csv", 40, 1}}));
    EXPECT_TRUE(read->sha256.empty());
}

TEST(RunRecord, readFileContentGivesSizeLinesAndSha256InOneRead) {
    const TempDir dir;
    // Larger than one piece of the read, with a line feed on the edge between two.
    std::string text(1 << 16, 'x');
    text.back() = '\n';
    text += "last line without its line feed";
    const std::string file = dir.write("big.txt", text);
    const FileContent content = readFileContent(file);
    EXPECT_EQ(content.bytes, text.size());
    EXPECT_EQ(content.lines, 1u);
    EXPECT_EQ(content.sha256, platform::sha256Hex(text));
    EXPECT_EQ(readFileContent(dir.write("empty.txt", "")).sha256,
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    const std::string missing = (dir.path() / "missing.txt").string();
    EXPECT_RUN_ERROR(readFileContent(missing),
                     "Unable to open file: " + missing + " (No such file or directory)", exitData);
}

TEST(RunRecord, filesAreListedOnceByNameInsideTheOutputFolder) {
    const CapturedLog captured;
    WriteReport report(captured.log());
    report.written({"/case/output/result_loops_t5.csv", 10, 1});
    report.written({"/case/output/LAT_p3.txt", 20, 3});
    report.written({"/case/output/result_loops_t5.csv", 30, 2});
    report.written({"/case/output/vtk/mesh_t5.vtp", 40, 4});
    const std::vector<WrittenFile> expected = {
        {"LAT_p3.txt", 20, 3}, {"result_loops_t5.csv", 30, 2}, {"vtk/mesh_t5.vtp", 40, 4}};
    EXPECT_EQ(filesOf(report, "/case/output/"), expected);
    EXPECT_EQ(filesOf(report, "/case/output"), expected);
}

TEST(RunRecord, utcNowIsAnIsoTimeInUtc) {
    EXPECT_TRUE(std::regex_match(utcNow(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
}

} // namespace
