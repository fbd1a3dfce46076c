#include "core/error.h"
#include "interop/runOutput.h"
#include "interop/runSummaryReader.h"
#include "interop/windowsPaths.h"
#include "support/testSupport.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The reader of summary.json, on summaries the engine wrote: tests/interop/data/imported-map (a
// CARTO-style export of tests/interop/vtk/carto_fixture.py, spacing 4 mm and 120 points,
// imported with --lat-offset auto and analysed with --period 220) and series-ranked (a time series
// of tools/generate_case, 60 points, two windows with --fields 1); "single" is a folder of an
// earlier version, without summary.json.
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::TempDir;

struct Folder {
    TempDir dir;
    std::string root;

    explicit Folder(const std::string& name) : root((dir.path() / name).string()) {
        fs::copy(std::string(KAVRO_SOURCE_DIR) + "/tests/interop/data/" + name, root,
                 fs::copy_options::recursive);
    }
    std::string output() const { return root + "/output"; }
    std::string summaryFile() const { return output() + "/summary.json"; }
    json summary() const { return json::parse(testing_support::readFile(summaryFile())); }
    void writeSummary(const json& summary) const {
        dir.write(fs::path(root).filename().string() + "/output/summary.json", summary.dump(1));
    }
    // Reads the summary; `log` receives what the reader and the folder's listing logged.
    std::optional<RunSummaryRecord> read(std::string& log) const {
        const testing_support::CapturedLog captured;
        const RunOutput files(output(), captured.log());
        try {
            std::optional<RunSummaryRecord> record =
                readRunSummary(files, output(), captured.log());
            log = captured.text();
            return record;
        } catch (...) {
            log = captured.text();
            throw;
        }
    }
};

TEST(RunSummaryReader, singleMapOfAnImportedCase) {
    const Folder f("imported-map");
    std::string log;
    const std::optional<RunSummaryRecord> record = f.read(log);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->schema, 2);
    EXPECT_EQ(record->latOffsetMs, 59.1);
    ASSERT_EQ(record->times.size(), 1u);
    EXPECT_EQ(record->find(0), &record->times[0]);
    EXPECT_EQ(record->find(55), nullptr);
    const SummaryTime& t0 = record->times[0];
    EXPECT_EQ(t0.loopCount, 2);
    EXPECT_EQ(t0.focalPointCount, 15);
    EXPECT_EQ(t0.focalArrowCount, 29);
    ASSERT_EQ(t0.focalPoints.size(), 15u);
    int arrows = 0;
    for (const SummaryFocalPoint& point : t0.focalPoints) {
        arrows += point.arrows;
        EXPECT_TRUE(point.meshVertex) << point.point;
    }
    EXPECT_EQ(arrows, t0.focalArrowCount);

    // The loops with their ranks and cycles; a single map's nodes are mesh vertices.
    ASSERT_EQ(t0.loops.size(), 2u);
    const SummaryLoop& first = t0.loops[0];
    EXPECT_EQ(first.rank, 1);
    EXPECT_EQ(t0.loops[1].rank, 2);
    EXPECT_EQ(first.cycleMs, 220.0f);
    EXPECT_FLOAT_EQ(first.lengthMm, 85.3038f);
    EXPECT_FLOAT_EQ(first.centre[2], 115.479f);
    ASSERT_EQ(first.nodes.size(), 6u);
    EXPECT_EQ(first.nodes[0].node, 3);
    EXPECT_EQ(first.nodes[0].meshVertex, 7);
    EXPECT_FLOAT_EQ(first.nodes[0].xyz[0], 18.6472f);

    // The fields stage's ranking, at the top of a single map's document.
    ASSERT_TRUE(t0.ranking);
    const SummaryRanking& ranking = *t0.ranking;
    EXPECT_EQ(ranking.answer,
              "Reentrant circuit around (12.6, -29.6, 115.5) mm, cycle 220 ms (1 of 2 ranked "
              "sources)");
    EXPECT_TRUE(ranking.periodic);
    EXPECT_EQ(ranking.cycleLengthMs, 220.0f);
    EXPECT_TRUE(ranking.warnings.empty());
    EXPECT_FALSE(ranking.earlyMeetsLate);
    ASSERT_EQ(ranking.sources.size(), 2u);
    const SummarySource& top = ranking.sources[0];
    EXPECT_EQ(top.rank, 1);
    EXPECT_EQ(top.kind, "circuit");
    EXPECT_EQ(top.vertex, 7);
    EXPECT_EQ(top.score, 1.0f);
    EXPECT_FLOAT_EQ(top.earliestMs, 0.0428249f);
    EXPECT_EQ(top.loop, 0);
    // A loop's circuit runs round the loop's nodes.
    ASSERT_EQ(top.path.size(), first.nodes.size());
    for (std::size_t k = 0; k < top.path.size(); ++k) {
        EXPECT_EQ(top.path[k], first.nodes[k].xyz) << k;
    }
    EXPECT_EQ(ranking.sources[1].loop, 1);
    EXPECT_EQ(ranking.sources[1].path.size(), 39u);
    // No run record here: the listing says so; the reader adds nothing.
    EXPECT_EQ(log.find("summary.json"), std::string::npos) << log;
}

TEST(RunSummaryReader, timeSeriesHasARankingPerWindow) {
    const Folder f("series-ranked");
    std::string log;
    const std::optional<RunSummaryRecord> record = f.read(log);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->latOffsetMs);
    ASSERT_EQ(record->times.size(), 2u);
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "Reentrant circuit around (11.1, -27.7, 100.2) mm, cycle 220 ms (1 of 1 ranked "
            "source)"},
        {55, "Reentrant circuit around (12.6, -28.1, 103.2) mm, cycle 220 ms (1 of 1 ranked "
             "source)"},
    };
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(expected[k].first);
        const SummaryTime* window = record->find(expected[k].first);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->ranking);
        EXPECT_EQ(window->ranking->answer, expected[k].second);
        ASSERT_EQ(window->loops.size(), 1u);
        EXPECT_EQ(window->loops[0].rank, 1);
        // A time series' nodes are map points, not mesh vertices.
        EXPECT_FALSE(window->loops[0].nodes[0].meshVertex);
        EXPECT_EQ(window->ranking->sources[0].loop, 0);
    }
    // Each window's own cycle at its loop.
    EXPECT_EQ(record->find(0)->loops[0].cycleMs, 220.5f);
    EXPECT_EQ(record->find(55)->loops[0].cycleMs, 220.0f);
}

TEST(RunSummaryReader, foldersOfEarlierVersionsGiveNothingWithAWarning) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    {
        const Folder f("single");
        std::string log;
        EXPECT_FALSE(f.read(log));
        EXPECT_NE(log.find("[WARNING] " + f.summaryFile() +
                           " is missing, as in a folder of an earlier version of KAVRO: the "
                           "findings shown are those of the result files\n"),
                  std::string::npos)
            << log;
    }
    {
        const Folder f("imported-map");
        json summary = f.summary();
        summary["schema"] = 1;
        f.writeSummary(summary);
        std::string log;
        EXPECT_FALSE(f.read(log));
        EXPECT_NE(log.find("[WARNING] " + f.summaryFile() +
                           " is of schema 1, from an earlier version of KAVRO (without the "
                           "answer, the ranks of the loops and the LAT offset): the findings "
                           "shown are those of the result files\n"),
                  std::string::npos)
            << log;
    }
}

TEST(RunSummaryReader, laterSchemasAddKeysThatAreIgnored) {
    const Folder f("imported-map");
    json summary = f.summary();
    summary["schema"] = 3;
    summary["something_new"] = {{"a", 1}};
    summary["sources"][0]["another"] = "value";
    summary["fields"]["warnings"] = {"Few points near the rim"};
    summary["fields"]["early_meets_late"] = {
        {"pairs", 4}, {"all_pairs", 9}, {"length_mm", 12.5}, {"x", 1},
        {"y", 2},     {"z", 3},         {"span_ms", 180},    {"reading", "a line of block"},
        {"new", true}};
    summary["times"][0]["loops"][0]["cycle_ms"] = nullptr;
    summary["sources"][1]["score"] = nullptr;
    f.writeSummary(summary);
    std::string log;
    const std::optional<RunSummaryRecord> record = f.read(log);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->schema, 3);
    const SummaryRanking& ranking = *record->times[0].ranking;
    EXPECT_EQ(ranking.warnings, std::vector<std::string>{"Few points near the rim"});
    ASSERT_TRUE(ranking.earlyMeetsLate);
    EXPECT_EQ(ranking.earlyMeetsLate->pairs, 4);
    EXPECT_EQ(ranking.earlyMeetsLate->allPairs, 9);
    EXPECT_EQ(ranking.earlyMeetsLate->centre, (Xyz{1, 2, 3}));
    EXPECT_EQ(ranking.earlyMeetsLate->reading, "a line of block");
    // null: not known, or not a number.
    EXPECT_FALSE(record->times[0].loops[0].cycleMs);
    EXPECT_TRUE(std::isnan(ranking.sources[1].score));
}

TEST(RunSummaryReader, refusesWhatIsNotASummary) {
    KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES();
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string message; // after "ROOT/output/summary.json: "
    };
    const std::string notOurs = " (not a summary that kavro-engine writes)";
    const std::vector<Case> cases = {
        {"no schema", [](json& s) { s.erase("schema"); }, "schema is missing" + notOurs},
        {"schema of text", [](json& s) { s["schema"] = "2"; },
         "schema is not a whole number" + notOurs},
        {"schema 0", [](json& s) { s["schema"] = 0; },
         "schema 0 is not a schema of summary.json" + notOurs},
        {"times not an array", [](json& s) { s["times"] = json::object(); },
         "times is not an array" + notOurs},
        {"loop without centre", [](json& s) { s["times"][0]["loops"][1].erase("centre"); },
         "times[0].loops[1].centre is missing" + notOurs},
        {"node of text", [](json& s) { s["times"][0]["loops"][0]["nodes"][2]["node"] = "x"; },
         "times[0].loops[0].nodes[2].node is not a whole number" + notOurs},
        {"source of another kind", [](json& s) { s["sources"][1]["kind"] = "rotor"; },
         "sources[1].kind is \"rotor\", not focal or circuit" + notOurs},
        {"source of a loop that is not there", [](json& s) { s["sources"][0]["loop"] = 2; },
         "sources[0].loop 2 is not one of the 2 loops of its time" + notOurs},
        {"path of pairs",
         [](json& s) {
             s["sources"][0]["path"][3] = {1, 2};
         },
         "sources[0].path[3] is not a place [x, y, z]" + notOurs},
        {"fields of a time not analysed", [](json& s) { s["fields"]["time"] = 40; },
         "fields.time 40 is not one of the analysed times" + notOurs},
        {"sources without the answer", [](json& s) { s.erase("answer"); },
         "answer is missing" + notOurs},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Folder f("imported-map");
        json summary = f.summary();
        k.change(summary);
        f.writeSummary(summary);
        std::string log;
        EXPECT_RUN_ERROR(f.read(log), f.summaryFile() + ": " + k.message, exitData);
    }
    const Folder f("imported-map");
    f.dir.write("imported-map/output/summary.json", "{\"schema\": 2,");
    std::string log;
    try {
        f.read(log);
        ADD_FAILURE() << "no RunError";
    } catch (const RunError& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with(f.summaryFile() + ": not JSON ("))
            << error.what();
    }
}

} // namespace

namespace {

// The summaries that the readers of every language read (tests/data/summary; the front end's
// reader of the same files is tested in tests/launcher/frontend/test_summary.py): this reader
// gives them the same answer, ranks and cycles.
std::optional<RunSummaryRecord> readShared(const std::string& name, std::string& log) {
    const testing_support::TempDir dir;
    fs::create_directories(dir.path() / "output");
    fs::copy_file(std::string(KAVRO_SOURCE_DIR) + "/tests/data/summary/" + name,
                  dir.path() / "output" / "summary.json");
    const testing_support::CapturedLog captured;
    const std::string output = (dir.path() / "output").string();
    const RunOutput files(output, captured.log());
    std::optional<RunSummaryRecord> record = readRunSummary(files, output, captured.log());
    log = captured.text();
    return record;
}

TEST(RunSummaryReader, readsTheSummariesEveryReaderIsTestedOn) {
    const struct {
        const char* file;
        std::vector<int> times;
        const char* kind;
        std::optional<double> offset;
    } cases[] = {
        {"focal.json", {0}, "focal", std::nullopt},
        {"reentry.json", {0}, "circuit", std::nullopt},
        {"focal-imported.json", {0}, "focal", 208.0},
        {"series.json", {0, 55, 110}, "circuit", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string log;
        const std::optional<RunSummaryRecord> record = readShared(c.file, log);
        ASSERT_TRUE(record) << log;
        EXPECT_EQ(record->latOffsetMs, c.offset);
        ASSERT_EQ(record->times.size(), c.times.size());
        for (std::size_t k = 0; k < c.times.size(); ++k) {
            const SummaryTime& time = record->times[k];
            EXPECT_EQ(time.time, c.times[k]);
            ASSERT_TRUE(time.ranking);
            const SummarySource& top = time.ranking->sources.at(0);
            EXPECT_EQ(top.kind, c.kind);
            char place[96];
            std::snprintf(place, sizeof place, "(%.1f, %.1f, %.1f) mm",
                          static_cast<double>(top.xyz[0]), static_cast<double>(top.xyz[1]),
                          static_cast<double>(top.xyz[2]));
            EXPECT_NE(time.ranking->answer.find(place), std::string::npos) << time.ranking->answer;
            for (std::size_t l = 0; l < time.loops.size(); ++l) {
                const SummaryLoop& loop = time.loops[l];
                ASSERT_TRUE(loop.cycleMs);
                EXPECT_GT(*loop.cycleMs, 200.0f);
                EXPECT_LT(*loop.cycleMs, 240.0f);
                if (loop.rank) {
                    const SummarySource& source =
                        time.ranking->sources.at(static_cast<std::size_t>(*loop.rank - 1));
                    EXPECT_EQ(source.loop, static_cast<int>(l));
                    EXPECT_EQ(source.path.size(), loop.nodes.size());
                }
            }
        }
    }
    std::string log;
    EXPECT_FALSE(readShared("focal-schema1.json", log));
    EXPECT_NE(log.find("[WARNING]"), std::string::npos) << log;
}

} // namespace
