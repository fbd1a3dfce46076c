#pragma once

#include <array>
#include <string>
#include <vector>

// Readers of the files a finished run leaves in its output folder (and of the point files of its
// input folder), for kavro-export. They read what the engine writes and nothing looser: a line
// that does not fit stops with a RunError naming the file and the line. Blank lines are skipped.

using Xyz = std::array<float, 3>;

// Point lines "label : x y z v1 v2 ...": the map, mesh and point files.
struct PointFile {
    std::vector<Xyz> coords;
    // The values after x, y and z on each line.
    std::vector<std::vector<float>> values;
    // Whether every line is the engine's own mesh line "i : x y z lat -1000.0 speed" (rather
    // than an input file or a copy of one).
    bool meshLayout = false;
};
PointFile readPointFile(const std::string& file);

// Rows of a front file "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed" (with that header).
struct FrontRow {
    int line = 0;
    float at = 0;
    float scalar = 0;
    Xyz xyz{};
    Xyz direction{};
};
std::vector<FrontRow> readFrontFile(const std::string& file);

// Rows "x,y,z,<colour>" of the scar and ROC files.
struct MarkRow {
    int line = 0;
    Xyz xyz{};
};
std::vector<MarkRow> readMarkFile(const std::string& file);

// Rows of a loop result file: core, amount, variance, intervar, length, then node and phase
// pairs.
struct LoopRow {
    int line = 0;
    Xyz core{};
    int amount = 0;
    float variance = 0;
    float intervar = 0;
    float length = 0;
    std::vector<int> nodes;
    std::vector<float> phases;
};
std::vector<LoopRow> readLoopFile(const std::string& file);

// Rows of a focal result file: the focal point's coordinates and index, and its partner's index.
struct FocalRow {
    int line = 0;
    Xyz xyz{};
    int key = 0;
    int partner = 0;
};
std::vector<FocalRow> readFocalFile(const std::string& file);

// Rows of a fields file "vertex,x,y,z,lat_ms,distance_mm,speed_mm_per_ms,dir_x,dir_y,dir_z,
// divergence" (with that header); nan marks a missing value.
struct FieldsRow {
    int line = 0;
    Xyz xyz{};
    float lat = 0;
    float distance = 0;
    float speed = 0;
    Xyz direction{};
    float divergence = 0;
};
std::vector<FieldsRow> readFieldsFile(const std::string& file);

// A ranked source as a sources file gives it: "rank,kind,x,y,z,vertex,score,cycle_share,
// earliest_ms,focal_arrows"; kind is "focal" or "circuit".
struct RankedSourceFields {
    int rank = 0;
    std::string kind;
    Xyz xyz{};
    int vertex = 0;
    float score = 0;
    float cycleShare = 0;
    float earliestMs = 0;
    int focalArrows = 0;
};

// Rows of a sources file (with the header above), with the line each stands on.
struct SourceRow : RankedSourceFields {
    int line = 0;
};
std::vector<SourceRow> readSourcesFile(const std::string& file);
