#include "output/runRecord.h"
#include "support/testSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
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
