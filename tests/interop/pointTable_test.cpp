#include "core/error.h"
#include "interop/pointTable.h"
#include "support/testSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

TEST(PointTable, findsTheColumnsByName) {
    struct Case {
        const char* name;
        std::string text;
        MapPoint point;
    };
    const std::vector<Case> cases = {
        {"plain", "X,Y,Z,LAT\n1,2,3,4\n", {1, 2, 3, 4, "", 2}},
        {"other columns, case and blanks",
         "Point #, x ,Y,  z ,Bipolar, Lat \n7,1.5,2,3,0.4,-84\n",
         {1.5, 2, 3, -84, "7", 2}},
        {"a point name before a point number",
         "Point #,X,Y,Z,LAT,Point Name\n7,1,2,3,4,A\n",
         {1, 2, 3, 4, "A", 2}},
        {"another order", "lat,z,y,x\n4,3,2,1\n", {1, 2, 3, 4, "", 2}},
        {"quoted", "\"X\",\"Y\",\"Z\",\"LAT\"\n\"1\",2,3,4\n", {1, 2, 3, 4, "", 2}},
        {"semicolons with decimal commas", "X;Y;Z;LAT\n1;2,5;3;4\n", {1, 2.5, 3, 4, "", 2}},
        {"tabs", "X\tY\tZ\tLAT\n1\t2\t3\t4\n", {1, 2, 3, 4, "", 2}},
        {"Windows line ends and byte order mark",
         "\xEF\xBB\xBFX,Y,Z,LAT\r\n1,2,3,4\r\n",
         {1, 2, 3, 4, "", 2}},
        {"blank lines, sign and exponent",
         "\nX,Y,Z,LAT\n\n+1,2e1,-3,4.25\n\n",
         {1, 20, -3, 4.25, "", 4}},
        {"the system's point names",
         "Point Name,X,Y,Z,LAT\n1-1-ReMap,1,2,3,4\n",
         {1, 2, 3, 4, "1-1-ReMap", 2}},
        {"a point name in quotes, any case and blanks",
         "x,y,z,lat, pointname \n1,2,3,4,\"P 7\"\n",
         {1, 2, 3, 4, "P 7", 2}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write("points.csv", c.text);
        const PointTable table = readPointTable(file);
        ASSERT_EQ(table.points.size(), 1u);
        EXPECT_EQ(table.points[0], c.point);
        EXPECT_EQ(table.rows, 1);
        EXPECT_EQ(table.dropped, 0);
    }
}

TEST(PointTable, dropsPointsWithoutAnnotation) {
    TempDir dir;
    const std::string file = dir.write("points.csv", "X,Y,Z,LAT\n"
                                                     "1,1,1,-10000\n"
                                                     "2,2,2,-9999.5\n"
                                                     "3,3,3,-10000.0\n"
                                                     "4,4,4,0\n");
    const PointTable table = readPointTable(file);
    const std::vector<MapPoint> kept = {{2, 2, 2, -9999.5, "", 3}, {4, 4, 4, 0, "", 5}};
    EXPECT_EQ(table.points, kept);
    EXPECT_EQ(table.rows, 4);
    EXPECT_EQ(table.dropped, 2);
}

TEST(PointTable, faultsNameTheLineAndColumn) {
    struct Case {
        std::string text;
        std::string message; // after "<file>, "
    };
    const std::vector<Case> cases = {
        {"X,Y,Z,LATX\n1,2,3,4\n", "line 1: no column LAT (columns: \"X\", \"Y\", \"Z\", \"LATX\")"},
        {"X,x,Y,Z,LAT\n1,1,2,3,4\n", "line 1: column X appears more than once"},
        {"X,Y,Z,LAT\n1,2,3,4\n1,2,3\n", "line 3: no field for column LAT (the row has 3 fields)"},
        {"X,Y,Z,LAT\n1,2,abc,4\n", "line 2: 'abc' in column Z is not a finite number"},
        {"X,Y,Z,LAT\n1,,3,4\n", "line 2: '' in column Y is not a finite number"},
        {"X,Y,Z,LAT\n1,2,3,nan\n", "line 2: 'nan' in column LAT is not a finite number"},
        {"X,Y,Z,LAT\n1,2,3,12ms\n", "line 2: '12ms' in column LAT is not a finite number"},
        {"X,Y,Z,LAT\n1e39,2,3,4\n", "line 2: '1e39' in column X is out of range"},
        {"X,Y,Z,LAT\n1,5,2,5,3,5,-84,5\n",
         "line 2: 8 fields where the header (line 1) names 4 columns (decimal commas in a table "
         "separated by commas split each number in two)"},
        {"X;Y;Z;LAT\n1;2;3;4;5\n", "line 2: 5 fields where the header (line 1) names 4 columns"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string file = dir.write("points.csv", c.text);
        EXPECT_RUN_ERROR(readPointTable(file), file + ", " + c.message, exitData);
    }
    const std::string empty = dir.write("empty.csv", "\n\n");
    EXPECT_RUN_ERROR(readPointTable(empty),
                     empty + ": no header row naming the columns X, Y, Z and LAT", exitData);
}

// Exports written on Windows carry their names in Windows-1252; a name that is valid UTF-8 is
// kept as it is.
TEST(PointTable, readsNamesThatAreNotUtf8AsWindows1252) {
    struct Case {
        const char* name;
        std::string raw;
        std::string read; // in UTF-8
        int recoded;
    };
    const std::vector<Case> cases = {
        {"Latin-1 letter", "Punkt \xE9", "Punkt \xC3\xA9", 1},
        {"Windows-1252 quotes and euro", "\x93LA\x94 \x80",
         "\xE2\x80\x9CLA\xE2\x80\x9D \xE2\x82\xAC", 1},
        {"a byte Windows-1252 leaves unassigned", "P\x81", "P\xEF\xBF\xBD", 1},
        {"an overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF", 1},
        {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", 1},
        {"a sequence cut short", "P\xC3", "P\xC3\x83", 1},
        {"UTF-8 letter", "Punkt \xC3\xA9", "Punkt \xC3\xA9", 0},
        {"UTF-8 outside the first plane", "\xF0\x9F\x92\x93", "\xF0\x9F\x92\x93", 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file =
            dir.write("points.csv", "Point Name,X,Y,Z,LAT\n" + c.raw + ",1,2,3,4\n");
        const PointTable table = readPointTable(file);
        ASSERT_EQ(table.points.size(), 1u);
        EXPECT_EQ(table.points[0].name, c.read);
        EXPECT_EQ(table.recodedNames, c.recoded);
        EXPECT_EQ(table.firstRecodedLine, c.recoded == 0 ? 0 : 2);
    }

    // Only the names of kept points count; the first line is the first such point's.
    const std::string file = dir.write("points.csv", "Point Name,X,Y,Z,LAT\n"
                                                     "A,1,2,3,4\n"
                                                     "\xE9 dropped,1,2,3,-10000\n"
                                                     "B \xE9,1,2,3,4\n"
                                                     "C \xFC,1,2,3,4\n");
    const PointTable table = readPointTable(file);
    EXPECT_EQ(table.recodedNames, 2);
    EXPECT_EQ(table.firstRecodedLine, 4);
}

// A control character in a name is no label of any encoding (a damaged export or a misread
// column); no result file can carry it.
TEST(PointTable, refusesControlCharactersInNames) {
    using namespace std::string_literals;
    struct Case {
        std::string raw;
        std::string shown;
        std::string where; // the code point and the character it is
    };
    const std::vector<Case> cases = {
        {"Pun\0kt"s, "Pun?kt", "U+0000 at character 4"},
        {"A\x01", "A?", "U+0001 at character 2"},
        {"A\tB", "A?B", "U+0009 at character 2"},
        {"\x7F", "?", "U+007F at character 1"},
        // A C1 control in UTF-8 after a two-byte letter.
        {"\xC3\xA9\xC2\x85", "????", "U+0085 at character 2"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string file =
            dir.write("points.csv", "X,Y,Z,LAT,Point Name\n1,2,3,4,P\n1,2,3,4," + c.raw + "\n");
        EXPECT_RUN_ERROR(readPointTable(file),
                         file + ", line 3: the point name '" + c.shown +
                             "' (column Point Name) holds a control character, " + c.where +
                             ": a name must be printable text; correct it in the table",
                         exitData);
    }
    // The name of a point without annotation is not used.
    const std::string file =
        dir.write("points.csv", "X,Y,Z,LAT,Point Name\n1,2,3,-10000,\x01\n1,2,3,4,P\n");
    EXPECT_EQ(readPointTable(file).points.size(), 1u);
}

} // namespace
