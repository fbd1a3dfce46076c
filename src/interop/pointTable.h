#pragma once

#include <string>
#include <vector>

// The points table of a clinical mapping system's export: a header row naming the columns, then
// one row per point. The columns X, Y, Z and LAT are found by name (case-insensitive, blanks
// around a name ignored, a name may stand in double quotes); every other column is ignored.
// Fields are separated by commas, or by semicolons or tabs when the header holds no comma (a
// table separated by semicolons may write its numbers with a decimal comma). Blank lines are
// skipped. A point name that is not UTF-8 is read as Windows-1252 (Latin-1), the encoding that
// exports written on Windows use; a name with a control character is refused.

// The LAT of a point that the mapping system left without an annotation.
inline constexpr double noAnnotationLat = -10000.0;

struct MapPoint {
    double x = 0;
    double y = 0;
    double z = 0;
    double lat = 0;
    // The system's name of the point: the column "Point Name", else "Point #", else "Point
    // Number" (case and blanks in the header name ignored), empty when the table has none of
    // them; and the point's line in the table.
    std::string name;
    int line = 0;

    bool operator==(const MapPoint&) const = default;
};

struct PointTable {
    // The points with an annotation, in row order.
    std::vector<MapPoint> points;
    // Rows read, and rows dropped for a LAT of noAnnotationLat.
    int rows = 0;
    int dropped = 0;
    // Names of kept points that were not UTF-8 and were read as Windows-1252, and the table line
    // of the first of them (0 when there is none).
    int recodedNames = 0;
    int firstRecodedLine = 0;
};

// Reads the table. A missing or repeated column, a row without one of the four fields or with
// more fields than the header, a field that is not a finite number (within the range of single
// precision), or a kept point's name with a control character (U+0000 to U+001F, U+007F to
// U+009F, which no result file can carry) stops with a RunError naming the file, the line and,
// where there is one, the column.
PointTable readPointTable(const std::string& file);
