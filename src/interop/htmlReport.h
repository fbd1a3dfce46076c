#pragma once

#include "interop/resultFiles.h"
#include "interop/runSummaryReader.h"
#include "interop/vtkFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// report.html: one self-contained page that shows the results of a run in 3-D in a browser,
// without any network. Its title is the answer in words (summary.json's "answer"); the view marks
// every ranked source with its rank on the surface (rank 1 larger, in its own colour), draws the
// path of a rank-1 circuit, and colours the surface by the activation times that were ranked
// (the fields file's, else the display mesh's), on the mapping system's clock for an imported
// map. The search's raw focal points, the loops below rank 1, the ROC keys, the display mesh's
// times, the propagation arrows and the measured points are layers the user turns on. A time
// series has a window slider; beside the view are the findings in words and as a table.
//
// The page holds its data as JSON in <script type="application/json" id="kavro-data"> and the
// viewer's script (three.js and the page's own code, bundled from web/ at build time) inline.
// The data: "schema" (2), "title", "run" (the run line, or null), "runStarted" (the start of
// that run as its record output/run.json gives it, or null), "series", "latOffset" (what
// kavro-import added to every LAT of a single map, ms, or null), "mesh" ({"positions": [x, y, z,
// ...] in mm, "triangles": [v0, v1, v2, ...] or null}), "points" (the measured points,
// {"positions": [...]}), "arrowSpacing" (mm), and "times", one entry per analysed time:
//  - "t", "lat" (ms per mesh vertex, null where there is none), "latSource" ("fields": the
//    fields file's lat_ms, or "display mesh"), "displayLat" (the display mesh's times when "lat"
//    is the fields', else null), "scar" (indices of the scar vertices), "roc" (the ROC keys,
//    [x, y, z, ...]), "arrows" ({"positions", "directions"}: the directions of "lat"'s source, at
//    most one per cube of arrowSpacing);
//  - "loops" ([{"path": [x, y, z, ...] closed by the viewer, "centre", "cycle" (ms or null),
//    "length", "amount", "variance", "intervar", "rank" (or null)}]), "focal" ([{"point",
//    "position", "arrows"}], one per distinct focal point of the search);
//  - "findings": {"source" ("summary.json" or "result files"), "note" (why they come from the
//    result files, or null), "answer" (or null), "ranked", "circuits" and "focal" (the counts of
//    the searches at that time), "cycles" (the loops' known cycle lengths, ms), "sources" (the
//    ranked sources, best first: "rank", "kind", "position", "path" [x, y, z, ...], "loop"),
//    "table" (rows of "rank", "kind", "x", "y", "z", "detail") and "warnings" (texts)}.

// The viewer's script; empty when the build had no bundle (no Node.js or no web/node_modules).
std::string_view viewerScript();

// The propagation arrows are thinned to at most one in every cube whose edge is a tenth of the
// diagonal of the mesh's bounding box, and no less than this (mm).
inline constexpr float reportArrowSpacing = 6.0f;

// The edge (mm) of the cubes that keep one arrow each, for the mesh points `points` (x, y, z, ...).
float arrowSpacingFor(const std::vector<float>& points);

class HtmlReport {
public:
    // The report of the case folder `root`; `single` for a single map. `runLine` says which run
    // the results are of and `runStarted` is that run's start (empty and nothing without a run
    // record); `latOffset` is what kavro-import added to every LAT, when known.
    HtmlReport(std::string root, bool single, std::string runLine,
               std::optional<std::string> runStarted, std::optional<double> latOffset);

    // One analysed time: the exported mesh (its points, triangles and the point data as
    // interop/exporter.h writes them), the measured points, and the findings of that time, from
    // summary.json when `fromSummary`, else gathered from the result files (without an answer,
    // and ranked only when the run wrote a sources file).
    void addTime(int t, const VtkPolyData& mesh, const PointFile& nodes,
                 const SummaryTime& findings, bool fromSummary);

    // The whole page. Stops with a RunError when this build has no viewer script.
    std::string page() const;

private:
    std::string root_;
    bool single_;
    std::string runLine_;
    std::optional<std::string> runStarted_;
    std::optional<double> latOffset_;
    std::string firstAnswer_;
    std::string meshJson_;
    std::string pointsJson_;
    float arrowSpacing_ = reportArrowSpacing;
    std::vector<std::string> timesJson_;
};
