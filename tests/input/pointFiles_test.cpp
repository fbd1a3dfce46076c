#include "core/error.h"
#include "core/geometry.h"
#include "input/pointFiles.h"
#include "support/testSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

using testing_support::CapturedLog;
using testing_support::TempDir;

// The points `read(log)` returns; `out` receives what it logged.
template <typename Read>
auto readCapturing(Read read, std::string& out) {
    CapturedLog captured;
    auto points = read(captured.log()).points;
    out = captured.text();
    return points;
}

std::string shortLineWarning(const std::string& file) {
    return "[WARNING] File " + file +
           ": fewer than four numbers on 1 line (the first is line 1); the last number of such "
           "a line is read again for the missing ones\n";
}

TEST(Reader, singleMapLineGrammar) {
    struct Case {
        const char* line;
        Vec3 coord;
        float at;
        bool short_ = false; // fewer than four numbers: the last is read again
    };
    const std::vector<Case> cases = {
        {"17 : -12.75 40.2 103.5 -84", {-12.75f, 40.2f, 103.5f}, -84},
        {"0 : 1 2 3 4", {1, 2, 3}, 4},
        {"0 : 1 2 3 4 5 6", {1, 2, 3}, 4},
        {"0 : 1 2 3", {1, 2, 3}, 3, true},
        {"0 : 1 2", {1, 2, 2}, 2, true},
        {"a b : 1 2 3 4", {1, 2, 3}, 4},
        {"0 : 1 2 3 4\r", {1, 2, 3}, 4},
        {"0 : 1 2 3 4 \t ", {1, 2, 3}, 4},
        {"0:1 2 3 4", {1, 2, 3}, 4},
        {"0 : 0x10 1e2 -inf 12.5abc", {16, 100, -INFINITY}, 12.5f},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string file = dir.write("map.txt", std::string(c.line) + "\n");
        std::string out;
        const MapPoints list =
            readCapturing([&](const Log& log) { return readMapPoints(file, 1, log); }, out);
        EXPECT_EQ(out, (c.short_ ? shortLineWarning(file) : "") + "[INFO] # Nodes parsed: 1\n");
        ASSERT_EQ(list.count(), 1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(list.coords[0][k], c.coord[static_cast<std::size_t>(k)]);
        }
        EXPECT_EQ(list.times[0], c.at);
    }
    const std::string nanLine = dir.write("nan.txt", "0 : nan 2 3 nan\n");
    std::string out;
    const MapPoints list =
        readCapturing([&](const Log& log) { return readMapPoints(nanLine, 1, log); }, out);
    EXPECT_TRUE(std::isnan(list.coords[0][0]));
    EXPECT_TRUE(std::isnan(list.times[0]));
}

TEST(Reader, timeSeriesLineGrammar) {
    struct Case {
        const char* line;
        std::vector<float> times;
        bool short_ = false;
    };
    const std::vector<Case> cases = {
        {"3 : 1.5 2.5 3.5 120 480.5 845", {120, 480.5f, 845}},
        {"0 : 1 2 3 4", {4}},
        {"0 : 1 2 3 4 5 6", {4, 5, 6}},
        {"0 : 1 2 3", {3}, true},
        {"0 : 1 2 3 4 5 \r", {4, 5}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string file = dir.write("series.txt", std::string(c.line) + "\r\n");
        std::string out;
        const SeriesPoints list =
            readCapturing([&](const Log& log) { return readSeriesPoints(file, 1, log); }, out);
        EXPECT_EQ(out, (c.short_ ? shortLineWarning(file) : "") + "[INFO] # Nodes parsed: 1\n");
        const float* series = list.series[0];
        for (std::size_t k = 0; k < seriesLength; ++k) {
            EXPECT_EQ(series[k], k < c.times.size() ? c.times[k] : -1.0f) << "slot " << k;
        }
    }
}

TEST(Reader, rowsWithoutALineKeepTheirFillValues) {
    TempDir dir;
    std::string content;
    for (int i = 0; i < 5; ++i) {
        content += std::to_string(i) + " : 1 2 3 " + std::to_string(10 * i) + "\n";
    }
    const std::string file = dir.write("short.txt", content);
    std::string out;
    const MapPoints list =
        readCapturing([&](const Log& log) { return readMapPoints(file, 8, log); }, out);
    EXPECT_EQ(out, "[INFO] # Nodes parsed: 5\n");
    ASSERT_EQ(list.count(), 8);
    EXPECT_EQ(list.times[4], 40);
    for (int i = 5; i < 8; ++i) {
        EXPECT_EQ(list.times[i], -1);
        EXPECT_EQ(list.coords[i][0], -1);
        EXPECT_EQ(list.coords[i][2], -1);
    }
}

TEST(Reader, readsAtMostAopLines) {
    TempDir dir;
    const std::string file = dir.write("long.txt", "0 : 1 2 3 4\n1 : 5 6 7 8\n2 : 9 9 9 9\n");
    std::string out;
    const MapPoints list =
        readCapturing([&](const Log& log) { return readMapPoints(file, 2, log); }, out);
    EXPECT_EQ(out, "[WARNING] File " + file +
                       " holds 3 lines; only the first 2 are read\n"
                       "[INFO] # Nodes parsed: 2\n");
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.times[1], 8);
}

TEST(Reader, aSeriesKeepsAtMostNinetyNineTimes) {
    TempDir dir;
    std::string line = "0 : 1 2 3";
    for (int k = 1; k <= 120; ++k) {
        line += ' ';
        line += std::to_string(k);
    }
    const std::string file = dir.write("long.txt", line + "\n" + line + "\n1 : 1 2 3 7\n");
    std::string out;
    const SeriesPoints list =
        readCapturing([&](const Log& log) { return readSeriesPoints(file, 3, log); }, out);
    EXPECT_EQ(out, "[WARNING] File " + file +
                       ": more than 99 activation times on 2 lines; the later times are "
                       "dropped\n[INFO] # Nodes parsed: 3\n");
    EXPECT_EQ(list.series[0][98], 99);
    EXPECT_EQ(list.series[0][99], -1);
    EXPECT_EQ(list.series[2][0], 7);
}

TEST(Reader, missingFileIsLoggedAndGivesFillValues) {
    TempDir dir;
    const std::string file = (dir.path() / "input" / "absent.txt").string();
    std::string out;
    const SeriesPoints list =
        readCapturing([&](const Log& log) { return readSeriesPoints(file, 4, log); }, out);
    EXPECT_EQ(out, "[ERROR] Unable to open file: " + file +
                       " (No such file or directory)\n[INFO] # Nodes parsed: 0\n");
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.series[3][0], -1);
    EXPECT_EQ(list.coords[3][1], -1);
}

TEST(Reader, aTokenThatIsNotANumberStopsTheRunNamingFileLineAndToken) {
    struct Case {
        const char* content;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"0 : 1 2 3 4\n\n2 : 1 2 3 4\n", "Invalid number '' in file FILE, line 2"},
        {"0 : 1  2 3 4\n", "Invalid number '' in file FILE, line 1"},
        {"0 : 1 2 3 4\n1 : 1 two 3 4\n", "Invalid number 'two' in file FILE, line 2"},
        {"0 : 1 2 3 1e40\n", "Invalid number '1e40' in file FILE, line 1"},
        {"0 : -1e40 2 3 4\n", "Invalid number '-1e40' in file FILE, line 1"},
        {"0 : 1 2 3 4\n1 : 1 2 3 \x01\x02junk\n", "Invalid number '??junk' in file FILE, line 2"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string file = dir.write("bad.txt", c.content);
        const std::string message = c.message;
        const std::size_t marker = message.find("FILE");
        const std::string expected = message.substr(0, marker) + file + message.substr(marker + 4);
        for (int timeSeries = 0; timeSeries < 2; ++timeSeries) {
            CapturedLog captured;
            if (timeSeries != 0) {
                EXPECT_RUN_ERROR(readSeriesPoints(file, 5, captured.log()), expected, exitData);
            } else {
                EXPECT_RUN_ERROR(readMapPoints(file, 5, captured.log()), expected, exitData);
            }
            EXPECT_EQ(captured.text(), "");
        }
    }
}

} // namespace
