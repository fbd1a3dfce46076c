#pragma once

#include "log/log.h"

#include <string>
#include <string_view>
#include <vector>

// kavro-import: a clinical mapping system's export (a CARTO 3 triangulated .mesh file and a
// points table, interop/cartoMesh.h and interop/pointTable.h) turned into a case folder of the
// engine. Under ROOT it creates input/ and output/ and writes
//  - input/NAME: the map, one line "i : x y z lat" per point with an annotation;
//  - input/LAT_mesh_pN.txt: every mesh vertex in vertex-id order, "i : x y z -1", N the number
//    of map points (the engine's --aop);
//  - input/mesh_triangles.txt: the visible triangles, one line "v0 v1 v2" of vertex ids, for
//    kavro-export;
//  - input/import.json: the record of the import (source files, offset, counts, and each kept
//    point's name and original LAT).
// Numbers are written in the engine's own format (core/numberFormat.h).

// What is added to every LAT before it is written: nothing, a given number of milliseconds, or
// the amount that moves the earliest LAT to 0 (mapping systems give times relative to a
// reference annotation, and the engine's analysis leaves negative times out).
struct LatOffset {
    enum class Kind { None, Fixed, Auto };
    Kind kind = Kind::None;
    double ms = 0;

    bool operator==(const LatOffset&) const = default;
};

// "auto" or a finite number; anything else stops with a RunError of the usage exit status.
LatOffset parseLatOffset(std::string_view text);

struct ImportSettings {
    std::string meshFile;
    std::string pointsFile;
    std::string root;
    std::string name = "map.txt";
    LatOffset latOffset;
};

struct ImportSummary {
    int pointsRead = 0;
    int pointsKept = 0;
    int pointsDropped = 0;
    int vertices = 0;
    int visibleTriangles = 0;
    int hiddenTriangles = 0;
    // The offset added to every LAT, and the range of the LATs as written.
    double latOffset = 0;
    double latMin = 0;
    double latMax = 0;
    // Points written with a negative LAT, and the offset that `--lat-offset auto` applies.
    int negativeLats = 0;
    double autoOffset = 0;
    // Median over the map points of the distance to the nearest mesh vertex.
    double medianDistance = 0;
    std::string mapFile;
    std::string meshFile;
    std::string trianglesFile;
};

// Reads both exports, checks them, writes the case folder and returns what it did. The files are
// written as one unit with the lock of ROOT/output held (output/folderLock.h): each into a
// temporary folder beside input/ (ROOT/input.tmp-XXXXXXXXXXXX), then renamed into input/ when
// all are complete, import.json last. An import that stops at any step leaves an earlier input/
// as it was (files already renamed are put back) and removes what it created: the temporary
// folder and whichever of ROOT, output/, its lock file and input/ were not there before. Into a
// case that a run holds the import writes nothing and stops with the lock's RunError; under the
// lock the temporary folders of killed imports are removed. Point names that are not UTF-8 are
// read as Windows-1252 with one WARNING naming the file and the first line. When any written
// LAT is negative it logs one WARNING that says how many, that the analysis leaves them out and
// which offset `--lat-offset auto` would apply. Faults of the inputs stop with a RunError naming
// the file and the line (data exit status); a NAME that is not a plain file name, or one that
// collides with the mesh files or the record, with the usage exit status.
ImportSummary importCase(const ImportSettings& settings, const Log& log);

// The summary for the console, one line per item.
std::vector<std::string> summaryLines(const ImportSummary& summary);

// The engine command line that analyses the imported case, without the cycle length, which is
// the user's to add: "kavro-engine --aop N --mode 1 --root ROOT --latfile NAME" (the export is
// CARTO's). Arguments that a shell
// would split or expand are quoted.
std::string engineCommand(const ImportSettings& settings, const ImportSummary& summary);

// The smallest multiple of 10 ms above the LAT range: a cycle length for a focal map under which
// no activation folds into the next cycle.
int cycleAboveRange(const ImportSummary& summary);
// What to give as the cycle length, and why a focal map needs one above its LAT range.
std::vector<std::string> cycleLengthHint(const ImportSummary& summary);

// `text` as one word of a POSIX shell: unchanged when it holds only safe characters, else in
// single quotes.
std::string shellWord(const std::string& text);
