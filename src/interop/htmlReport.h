#pragma once

#include "interop/resultFiles.h"
#include "interop/runOutput.h"
#include "interop/vtkFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// report.html: one self-contained page that shows the results of a run in 3-D in a browser,
// without any network: the surface (or the points, when the mesh's triangles are not known)
// coloured by activation time with a colour bar in ms, the loops above everything with their
// centres, the focal points, the propagation arrows and the measured points as toggles, a time
// slider for a time series, and the findings in words and as a table beside the view.
//
// The page holds its data as JSON in <script type="application/json" id="kavro-data"> and the
// viewer's script (three.js and the page's own code, bundled from web/ at build time) inline.
// The data: "schema" (1), "title", "run" (the run line, or null), "series", "mesh"
// ({"positions": [x, y, z, ...] in mm, "triangles": [v0, v1, v2, ...] or null}), "points"
// (the measured points, {"positions": [...]}), "arrowSpacing" (mm), and "times", one entry per
// analysed time: "t", "lat" (ms per mesh vertex, null where there is none), "scar" (the
// indices of the scar vertices), "arrows" ({"positions", "directions"}: at most one per cube of
// arrowSpacing), "loops" ([{"path": [x, y, z, ...] closed by the viewer, "centre", "cycle" (ms or
// null), "length", "amount", "variance", "intervar"}]), "focal" ([{"point", "position",
// "arrows"}], one per distinct focal point), and "findings" ({"source": "summary.json" or "result
// files", "circuits", "focal", "cycles": the known cycle lengths in ms, "table": rows of "rank",
// "kind", "x", "y", "z", "detail"}).
//
// The findings come from summary.json (schema 1, its ranked "sources") when the run wrote one
// for that time, else from the result files: a circuit per loop line, and the distinct focal
// points of the focal file, which has a line per arrow.

// The report's name in ROOT/output.
inline constexpr const char* htmlReportFile = "report.html";

// The viewer's script; empty when the build had no bundle (no Node.js or no web/node_modules).
std::string_view viewerScript();

// At most one propagation arrow in every cube of this edge (mm), as in the front end's picture.
inline constexpr float reportArrowSpacing = 6.0f;

class HtmlReport {
public:
    // The report of the run whose files are `files` (as kavro-export takes them) in the case
    // folder `root`; `single` for a single map. Reads the run's record (the cycle length of a
    // single map, the run line) and its summary.json when it wrote one.
    HtmlReport(const RunOutput& files, const std::string& root, bool single);

    // One analysed time: the exported mesh (its points, triangles and the point data
    // activation_time, direction and scar, as interop/exporter.h writes them), and the measured
    // points that the loops and focal arrows index, with their values (a time series' activation
    // times, used for the cycle length of a loop).
    void addTime(int t, const VtkPolyData& mesh, const PointFile& nodes);

    // The whole page. Stops with a RunError when this build has no viewer script.
    std::string page() const;

private:
    struct Summary {
        int time = 0;
        std::string text;
    };

    const RunOutput& files_;
    std::string root_;
    bool single_;
    std::optional<float> period_;
    std::string runLine_;
    std::optional<Summary> summary_;
    std::string meshJson_;
    std::string pointsJson_;
    std::vector<std::string> timesJson_;
};
