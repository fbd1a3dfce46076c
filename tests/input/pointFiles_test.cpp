#include "core/error.h"
#include "core/geometry.h"
#include "input/lineCount.h"
#include "input/pointFiles.h"
#include "input/specialFiles.h"
#include "support/testSupport.h"

#include <cmath>
#include <cstring>
#include <filesystem>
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
        // Without a separator the first two characters are the label, when they hold no number.
        {"x 1 2 3 4", {1, 2, 3}, 4},
        {"1: 2 3 4 5", {2, 3, 4}, 5},
        {"  29.5 -3 76.25 1", {29.5f, -3, 76.25f}, 1},
        {"0 : 0x10 1e2 +3.5 -0x1p-2", {16, 100, 3.5f}, -0.25f},
        {"0 : 1 2 3 -inf", {1, 2, 3}, -INFINITY},
        {"0 : 1 2 3 4 junk", {1, 2, 3}, 4},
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
    // NaN marks a point without activation.
    const std::string nanLine = dir.write("nan.txt", "0 : 1 2 3 nan\n1 : 1 2 3 NAN(7)\n");
    std::string out;
    const MapPoints list =
        readCapturing([&](const Log& log) { return readMapPoints(nanLine, 2, log); }, out);
    EXPECT_EQ(out, "[INFO] # Nodes parsed: 2\n");
    EXPECT_TRUE(std::isnan(list.times[0]));
    EXPECT_TRUE(std::isnan(list.times[1]));
}

// A line without a separator whose first two characters belong to a number has no label: a
// line of plain numbers would lose the start of x (29.173 read as .173) or a whole number.
TEST(Reader, aLineWithoutALabelStopsTheRunNamingFileLineAndForm) {
    struct Case {
        const char* content;
        int line;
        const char* number;
    };
    const std::vector<Case> cases = {
        {"29.173 -29.988 76.449 0.0\n", 1, "29.173"},
        {"0 : 1 2 3 4\n-5.403 -22.385 79.224 73.2\n", 2, "-5.403"},
        {" 29.173\t-29.988 76.449 0.0\n", 1, "29.173"},
        {"0 : 1 2 3 4\n1 : 1 2 3 4\n100 1 2 3 4\n", 3, "100"},
        {"7 1 2 3 4\n", 1, "7"},
        {"10 1 2 3 4\r\n", 1, "10"},
        {".5 1 2 3\n", 1, ".5"},
        {"0x1A 1 2 3\n", 1, "0x1A"},
        {"12\n", 1, "12"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string file = dir.write("plain.txt", c.content);
        const std::string where = "Missing label in file " + file + ", line " +
                                  std::to_string(c.line) + ": expected the form ";
        const std::string number =
            ", but the line starts with the number '" + std::string(c.number) + "'";
        CapturedLog captured;
        EXPECT_RUN_ERROR(readMapPoints(file, 5, captured.log()), where + "\"k : x y z t\"" + number,
                         exitData);
        EXPECT_RUN_ERROR(readMeshPoints(file, 5, captured.log()),
                         where + "\"k : x y z t\"" + number, exitData);
        EXPECT_RUN_ERROR(readSeriesPoints(file, 5, captured.log()),
                         where + "\"k : x y z t1 t2 ...\"" + number, exitData);
        EXPECT_EQ(captured.text(), "");
    }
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
        {"0 : 1 2 3 nan 7 inf", {NAN, 7, INFINITY}},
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
            const float expected = k < c.times.size() ? c.times[k] : -1.0f;
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(series[k])) << "slot " << k;
            } else {
                EXPECT_EQ(series[k], expected) << "slot " << k;
            }
        }
    }
}

// Runs of spaces and tabs separate like one space: each line gives bit for bit the points and
// the log of the same line with single spaces, in both readers.
TEST(Reader, runsOfSpacesAndTabsSeparateLikeOneSpace) {
    struct Case {
        const char* line;
        const char* singleSpaced;
    };
    const std::vector<Case> cases = {
        {"7  :  -12.75  40.2  103.5  -84  5e1", "7 : -12.75 40.2 103.5 -84 5e1"},
        {"7\t:\t-12.75\t40.2\t103.5\t-84\t5e1", "7 : -12.75 40.2 103.5 -84 5e1"},
        {"7 : -12.75\t40.2\t103.5\t-84\t5e1\t\r", "7 : -12.75 40.2 103.5 -84 5e1"},
        {"7 :\t \t-12.75 \t 40.2\t\t103.5   -84 \t5e1 ", "7 : -12.75 40.2 103.5 -84 5e1"},
        {"a\tb\t:\t1\t2\t3\t4", "a\tb : 1 2 3 4"},
        {"0\t:\t1\t2\t3", "0 : 1 2 3"},
        {"0 :  1  2", "0 : 1 2"},
        {"x  1\t\t2 3 4", "x 1 2 3 4"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string file = dir.write("blanks.txt", std::string(c.line) + "\n");
        const std::string single = dir.write("single.txt", std::string(c.singleSpaced) + "\n");
        const auto logged = [&](const std::string& text) {
            std::string result = text;
            for (std::size_t at = result.find(single); at != std::string::npos;
                 at = result.find(single)) {
                result.replace(at, single.size(), file);
            }
            return result;
        };
        std::string out;
        std::string singleOut;
        const MapPoints map =
            readCapturing([&](const Log& log) { return readMapPoints(file, 1, log); }, out);
        const MapPoints singleMap =
            readCapturing([&](const Log& log) { return readMapPoints(single, 1, log); }, singleOut);
        EXPECT_EQ(out, logged(singleOut));
        EXPECT_EQ(std::memcmp(map.coords.data(), singleMap.coords.data(), 3 * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(map.times.data(), singleMap.times.data(), sizeof(float)), 0);

        const SeriesPoints series =
            readCapturing([&](const Log& log) { return readSeriesPoints(file, 1, log); }, out);
        const SeriesPoints singleSeries = readCapturing(
            [&](const Log& log) { return readSeriesPoints(single, 1, log); }, singleOut);
        EXPECT_EQ(out, logged(singleOut));
        EXPECT_EQ(series, singleSeries);
    }
}

// A mesh gives only its coordinates to the run: x y z is a whole line there, while a missing
// coordinate is still read again and warned about.
TEST(Reader, aMeshLineOfThreeNumbersIsComplete) {
    TempDir dir;
    const std::string file = dir.write("mesh.txt", "0 : 1 2 3\n1 : 4 5 6 -1\n2 : 7\t8\t9\n");
    std::string out;
    const MapPoints mesh =
        readCapturing([&](const Log& log) { return readMeshPoints(file, 3, log); }, out);
    EXPECT_EQ(out, "[INFO] # Nodes parsed: 3\n");
    std::string mapOut;
    const MapPoints map =
        readCapturing([&](const Log& log) { return readMapPoints(file, 3, log); }, mapOut);
    EXPECT_EQ(mapOut, "[WARNING] File " + file +
                          ": fewer than four numbers on 2 lines (the first is line 1); the last "
                          "number of such a line is read again for the missing ones\n"
                          "[INFO] # Nodes parsed: 3\n");
    EXPECT_EQ(mesh, map);
    EXPECT_EQ(mesh.coords[2][2], 9);

    const std::string twoNumbers = dir.write("two.txt", "0 : 1 2 3\n1 : 4 5\n2 : 6 7\n");
    readCapturing([&](const Log& log) { return readMeshPoints(twoNumbers, 3, log); }, out);
    EXPECT_EQ(out, "[WARNING] File " + twoNumbers +
                       ": fewer than three numbers on 2 lines (the first is line 2); the last "
                       "number of such a line is read again for the missing ones\n"
                       "[INFO] # Nodes parsed: 3\n");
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

// A folder, a named pipe or a device is refused before anything is read from it, with the
// reason: opening a pipe nobody writes to would hold the run for ever, and /dev/zero would grow
// one line without end.
TEST(Reader, aFileThatIsNotRegularIsRefusedBeforeReading) {
    TempDir dir;
    for (const input_tests::SpecialFile& special : input_tests::specialFiles(dir)) {
        SCOPED_TRACE(special.kind);
        const std::string unable =
            "[ERROR] Unable to open file: " + special.path + " (" + special.reason + ")\n";
        EXPECT_EQ(countLines(special.path), 0);
        std::string out;
        readCapturing([&](const Log& log) { return readMapPoints(special.path, 3, log); }, out);
        EXPECT_EQ(out, unable + "[INFO] # Nodes parsed: 0\n");
        readCapturing([&](const Log& log) { return readSeriesPoints(special.path, 3, log); }, out);
        EXPECT_EQ(out, unable + "[INFO] # Nodes parsed: 0\n");
        CapturedLog captured;
        EXPECT_RUN_ERROR(requirePointLines(special.path, 3, "map file", captured.log()),
                         "No point could be read from the map file " + special.path, exitData);
        EXPECT_EQ(captured.text(), unable);
    }
#ifndef _WIN32
    // A link to a regular file is read as the file.
    const std::string map = dir.write("map.txt", "0 : 1 2 3 4\n");
    const std::filesystem::path link = dir.path() / "map-link.txt";
    std::filesystem::create_symlink(map, link);
    std::string out;
    const MapPoints read =
        readCapturing([&](const Log& log) { return readMapPoints(link.string(), 1, log); }, out);
    EXPECT_EQ(out, "[INFO] # Nodes parsed: 1\n");
    EXPECT_EQ(read.times[0], 4);
#endif
}

// A line may be long (a few MB of numbers, of which the reader uses the first), but not without
// bound: a line longer than maxLineBytes stops the run naming the file and the line, already in
// the line check before the reading.
TEST(Reader, aLineBeyondTheBoundStopsTheRunNamingFileAndLine) {
    TempDir dir;
    const std::string longTail(std::size_t{3} << 20, '7');
    const std::string longLine = "1 : 5 6 7 8 " + longTail;
    const std::string file = dir.write("long.txt", "0 : 1 2 3 4\n" + longLine + "\n");
    std::string out;
    const MapPoints read =
        readCapturing([&](const Log& log) { return readMapPoints(file, 2, log); }, out);
    EXPECT_EQ(out, "[INFO] # Nodes parsed: 2\n");
    EXPECT_EQ(read.times[1], 8);

    const std::string endless(std::size_t{17} << 20, '7');
    const std::string message = ": more than 16 MiB without a line end";
    const std::string tooLong = dir.write("endless.txt", "0 : 1 2 3 4\n0 : " + endless + "\n");
    CapturedLog captured;
    EXPECT_RUN_ERROR(requirePointLines(tooLong, 2, "map file", captured.log()),
                     "Line too long in file " + tooLong + ", line 2" + message, exitData);
    EXPECT_RUN_ERROR(readMapPoints(tooLong, 2, captured.log()),
                     "Line too long in file " + tooLong + ", line 2" + message, exitData);
    // Also as the last line, without a line feed, and in a file longer than --aop.
    const std::string unended = dir.write("unended.txt", "0 : 1 2 3 4\n" + endless);
    EXPECT_RUN_ERROR(readSeriesPoints(unended, 1, captured.log()),
                     "Line too long in file " + unended + ", line 2" + message, exitData);
    EXPECT_EQ(captured.text(), "");
}

TEST(Reader, aTokenThatIsNotANumberStopsTheRunNamingFileLineAndToken) {
    struct Case {
        const char* content;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"0 : 1 2 3 4\n\n2 : 1 2 3 4\n", "Invalid number '' in file FILE, line 2"},
        {"0 : 1 2 3 4\n\t \r\n", "Invalid number '' in file FILE, line 2"},
        {"0 : 1 2 3 4\n1 : 1 two 3 4\n", "Invalid number 'two' in file FILE, line 2"},
        {"0 : 1 2 3 1e40\n", "Invalid number '1e40' in file FILE, line 1"},
        {"0 : -1e40 2 3 4\n", "Invalid number '-1e40' in file FILE, line 1"},
        {"0 : 1 2 3 4\n1 : 1 2 3 \x01\x02junk\n", "Invalid number '??junk' in file FILE, line 2"},
        // The whole token must be a number, not only its start.
        {"0 : 29,173 -29,988 76,449 0,0\n", "Invalid number '29,173' in file FILE, line 1"},
        {"0 : 1 2 3 4\n1 : 1.5 2.5 3.5 12,5\n", "Invalid number '12,5' in file FILE, line 2"},
        {"0 : 1 2 3 12.5abc\n", "Invalid number '12.5abc' in file FILE, line 1"},
        {"0 : 1 2 3 4\n1 : 1 2 3 0x\n", "Invalid number '0x' in file FILE, line 2"},
        {"0 : 1 2 3\v4\n", "Invalid number '3?4' in file FILE, line 1"},
        {"0 : \v1 2 3 4\n", "Invalid number '?1' in file FILE, line 1"},
        {"0 : 1 2 3 4\r\r5\n", "Invalid number '4??5' in file FILE, line 1"},
        // Comma-separated: a line without " : " loses its first two characters ("9,") and the
        // rest is one token, refused on the first line already (a numeric start of it must not
        // pass until a longer label such as "10," leaves a comma in front).
        {"9,1.5,2.5,3.5,4\n10,1.5,2.5,3.5,4\n",
         "Invalid number '1.5,2.5,3.5,4' in file FILE, line 1"},
        {"0 : 1 2 3 4\n1 : 1.5 2.5;3.5 4\n", "Invalid number '2.5;3.5' in file FILE, line 2"},
        // A coordinate must be a finite number.
        {"0 : 1 2 3 4\n1 : inf 2 3 4\n",
         "Invalid coordinate 'inf' in file FILE, line 2: a coordinate must be a finite number"},
        {"0 : 1 -INFINITY 3 4\n",
         "Invalid coordinate '-INFINITY' in file FILE, line 1: a coordinate must be a finite "
         "number"},
        {"0 : 1 2 nan 4\n",
         "Invalid coordinate 'nan' in file FILE, line 1: a coordinate must be a finite number"},
        {"0 : 1 nan\n",
         "Invalid coordinate 'nan' in file FILE, line 1: a coordinate must be a finite number"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string file = dir.write("bad.txt", c.content);
        const std::string message = c.message;
        const std::size_t marker = message.find("FILE");
        const std::string expected = message.substr(0, marker) + file + message.substr(marker + 4);
        CapturedLog captured;
        EXPECT_RUN_ERROR(readMapPoints(file, 5, captured.log()), expected, exitData);
        EXPECT_RUN_ERROR(readSeriesPoints(file, 5, captured.log()), expected, exitData);
        EXPECT_RUN_ERROR(readMeshPoints(file, 5, captured.log()), expected, exitData);
        EXPECT_EQ(captured.text(), "");
    }
}

} // namespace
