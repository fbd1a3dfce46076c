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

} // namespace
