#pragma once

#include "core/arrays.h"
#include "detect/focalArrows.h"
#include "detect/loop.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The findings of a run for "summary.json" in ROOT/output/, gathered while the stages run (the
// windows of a time series add theirs from several threads) and written once at the end. The
// document, schema 2:
//   "schema": 2, "program", "version", "command_line" (array),
//   "input": {"points": map points read, "points_kept": points the searches ran on (the reduced
//             map of a single map), "mesh_vertices", "lat_offset_ms" (what the import added to
//             the LATs, null when the map was not imported)},
//   "settings": the options and search parameters as the run used them (as in run.json),
//   "times": per analysed time t in ascending order {"time", "loop_count", "focal_point_count",
//            "focal_arrow_count", "loops": [...], "focal_points": [...]},
//   and from the fields stage of a single map, when it ran: "top_source", "sources", "answer",
//   "fields"; a time series run with --fields 1 has these keys in each entry of "times" instead.
// A loop: "centre" {x, y, z}, "amount", "variance", "intervar", "length_mm", "phase_span_ms"
// (largest minus smallest node phase: how much of the cycle the loop's activation covers),
// "cycle_ms" (its cycle length), "rank" (of the ranked source it is, null when none is), and
// "nodes": [{"node" (index as in the result files), "mesh_vertex" (the input mesh's vertex at the
// node, single maps; null in a time series, whose nodes are map points), x, y, z, "phase_ms"}].
// A focal point (each distinct point once): "point", "mesh_vertex", x, y, z, "arrows".
// Numbers are written with the digits of the CSV files (six significant); null where a value is
// not a number. Later schemas add keys; readers ignore keys they do not know.
class RunSummary {
public:
    void setInput(int points, int pointsKept, int meshVertices);
    // What the import added to the LATs (input "lat_offset_ms"; null when not imported).
    void setLatOffset(std::optional<double> offset);
    std::optional<double> latOffset() const;

    // The loops (up to the first empty record, at most 100, as the loop file) and the focal
    // arrows of time t. `points` (#P by 3) are the points the searches ran on, their indices the
    // nodes; `meshVertices`, when not empty, gives each point's vertex of the input mesh;
    // `loopCycles` each loop's cycle length in ms (NaN, or missing, where it is not known).
    void addTime(int t, std::span<const Loop> loops, const FocalArrows& focals,
                 const Array2D<float>& points, std::span<const int> meshVertices,
                 std::span<const float> loopCycles);

    // The keys of the fields stage ("top_source", "sources", "fields"), added as they are.
    void setFields(nlohmann::ordered_json fields);
    // The same keys for the analysed time t of a time series, added to that time's entry.
    void setTimeFields(int t, nlohmann::ordered_json fields);

    // The whole document; `settings` is the JSON text of the settings as used.
    std::string text(const std::string& program, const std::string& version,
                     const std::vector<std::string>& commandLine,
                     const std::string& settings) const;

private:
    mutable std::mutex mutex_;
    nlohmann::ordered_json input_;
    std::map<int, nlohmann::ordered_json> times_;
    std::map<int, nlohmann::ordered_json> timeFields_;
    nlohmann::ordered_json fields_;
    std::optional<double> latOffset_;
};

// A float as the CSV files write it, as a JSON number; null for not-a-number or infinity.
nlohmann::ordered_json csvNumber(float value);
