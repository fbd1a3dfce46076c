#pragma once

#include "settings/fieldSettings.h"

#include <string>
#include <string_view>
#include <vector>

// The settings of one analysis as the command line gives them: one field per option. Filled
// once by the command-line parser and read by the pipelines; nothing changes it afterwards.
struct Options {
    // Mapping system: 0 none, 1 CARTO, 2 RHYTHMIA.
    int mappingSystem = 0;
    // Cycle length in ms; -1 selects the time-series analysis.
    int period = -1;
    // The case folder, which holds input/ and output/.
    std::string root;
    // The map or series file inside input/.
    std::string latFile;
    // Points of the map file (--aop).
    int pointCount = 0;
    // Stored only.
    float silentTime = 0.0f;
    // Shift of the single-map focal slicing, in ms.
    float shift = 0.0f;
    // Time series: first and last window start (inclusive) and the step, in ms.
    int start = 0;
    int end = 0;
    int step = 0;
    // Time jump between the two merged graphs, in ms.
    int jump = 40;
    // Neighbour distance in mm.
    float distance = 10.0f;
    // Conduction-velocity window in mm/ms.
    float cvmin = 0.2f;
    float cvmax = 2.0f;
    // Loop acceptance: minimal number of edges, maximal variance and intervariability.
    int minArrows = 6;
    float variance = 0.3f;
    float intervar = 0.3f;
    // Stored only.
    int focalThreshold = 25;
    // Loop clustering: two loops join one cluster when the squared distance of their centres
    // (in mm^2) is at most this value truncated to a whole number.
    float coreSep = 10.0f;
    // Time series: compute the display fields on the mesh.
    bool front = false;
    // Also write the graph files.
    bool graph = false;
    // Single map: one loop search with the settings above instead of the sweep.
    bool quick = false;
    // Search focal sources.
    bool focal = true;
    // The memory the run may use, in MB; 0 for what the machine has available.
    int maxMemoryMB = 0;
    // The threads the run may use; 0 for as many as the machine has cores.
    int threads = 0;
    // The fields stage (activation time, velocity, divergence on the mesh, ranked sources) and
    // its settings: on by default in a single map, only when given as 1 in a time series.
    bool fields = true;
    FieldSettings fieldSettings;
    // The long names of the options the command line gave ("period", "distance", ...), in the
    // order of the help page: what the user chose, as against the initial values above.
    std::vector<std::string> given;

    bool wasGiven(std::string_view name) const;

    bool operator==(const Options&) const = default;
};

// The settings table that a single-map run logs, numbers in the default stream format.
std::string settingsTable(const Options& o);
