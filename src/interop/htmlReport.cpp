#include "interop/htmlReport.h"

#include "core/error.h"
#include "core/numberFormat.h"
#include "core/numeric.h"
#include "interop/markupEscape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

namespace {

using nlohmann::json;

void appendValue(std::string& out, float value) {
    if (std::isfinite(value)) {
        appendNumber(out, value);
    } else {
        out += "null";
    }
}

void appendFloats(std::string& out, const std::vector<float>& values) {
    out += '[';
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (k > 0) {
            out += ',';
        }
        appendValue(out, values[k]);
    }
    out += ']';
}

template <typename Int>
void appendInts(std::string& out, const std::vector<Int>& values) {
    out += '[';
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (k > 0) {
            out += ',';
        }
        out += std::to_string(values[k]);
    }
    out += ']';
}

// `text` as a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string quoted(const std::string& text) {
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// A named array of point data, or null when the data has none of that type.
template <typename Value>
const std::vector<Value>* pointArray(const VtkPolyData& data, const std::string& name) {
    for (const VtkArray& array : data.pointData) {
        if (array.name == name) {
            return std::get_if<std::vector<Value>>(&array.values);
        }
    }
    return nullptr;
}

bool hasDirection(const float* d) {
    return std::isfinite(d[0]) && std::isfinite(d[1]) && std::isfinite(d[2]) &&
           (d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f);
}

// The vertices that keep a propagation arrow: the first one with a direction in every cube of
// edge `spacing`, in vertex order.
std::vector<std::size_t> sparseArrows(const std::vector<float>& points,
                                      const std::vector<float>& direction, float spacing) {
    std::set<std::array<int, 3>> taken;
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; 3 * i + 2 < points.size() && 3 * i + 2 < direction.size(); ++i) {
        if (!hasDirection(&direction[3 * i])) {
            continue;
        }
        std::array<int, 3> cell{};
        for (std::size_t c = 0; c < 3; ++c) {
            cell[c] = truncToInt(std::floor(double(points[3 * i + c]) / double(spacing)));
        }
        if (taken.insert(cell).second) {
            kept.push_back(i);
        }
    }
    return kept;
}

std::string pointText(const Xyz& xyz) {
    std::string text;
    appendValue(text, xyz[0]);
    text += ',';
    appendValue(text, xyz[1]);
    text += ',';
    appendValue(text, xyz[2]);
    return text;
}

std::string pathText(const std::vector<Xyz>& path) {
    std::string text = "[";
    for (std::size_t k = 0; k < path.size(); ++k) {
        if (k > 0) {
            text += ',';
        }
        text += pointText(path[k]);
    }
    text += ']';
    return text;
}

// Appends `item` to the comma-separated `list`.
void addItem(std::string& list, const std::string& item) {
    if (!list.empty()) {
        list += ',';
    }
    list += item;
}

std::string valueText(float value) {
    std::string text;
    appendValue(text, value);
    return text;
}

std::string optionalText(std::optional<int> value) {
    return value ? std::to_string(*value) : "null";
}

std::string tableRow(int rank, const std::string& kind, const Xyz& xyz, const std::string& detail) {
    return "{\"rank\":" + std::to_string(rank) + ",\"kind\":" + quoted(kind) +
           ",\"x\":" + valueText(xyz[0]) + ",\"y\":" + valueText(xyz[1]) +
           ",\"z\":" + valueText(xyz[2]) + ",\"detail\":" + quoted(detail) + "}";
}

std::string counted(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// `value` rounded to `decimals` places, in the files' digits.
std::string rounded(float value, int decimals) {
    const float scale = std::pow(10.0f, static_cast<float>(decimals));
    return formatNumber(std::round(value * scale) / scale);
}

// What a ranked source's row says besides its kind and place, in words. `cycle` is the cycle
// length of a circuit, NaN when not known; `latOffset` what the import added to the times.
std::string sourceDetail(const SummarySource& source, float cycle,
                         std::optional<double> latOffset) {
    const bool circuit = source.kind == "circuit";
    std::string detail;
    auto add = [&](const std::string& part) { detail += (detail.empty() ? "" : ", ") + part; };
    if (circuit && std::isfinite(cycle)) {
        add("cycle " + rounded(cycle, 0) + " ms");
    }
    if (circuit && std::isfinite(source.cycleShare)) {
        add("covers " + rounded(source.cycleShare * 100.0f, 0) + " % of the cycle");
    }
    if (std::isfinite(source.score)) {
        add("score " + rounded(source.score, 2));
    }
    if (!circuit && std::isfinite(source.earliestMs)) {
        std::string earliest = "earliest " + rounded(source.earliestMs, 1) + " ms";
        if (latOffset && *latOffset != 0.0) {
            earliest += " (" + rounded(static_cast<float>(source.earliestMs - *latOffset), 1) +
                        " ms on the mapping system)";
        }
        add(earliest);
    }
    if (!circuit) {
        add(counted(static_cast<std::size_t>(std::max(source.focalArrows, 0)), "focal arrow"));
    }
    return detail;
}

// The loop that a ranked circuit is, when the findings name it.
const SummaryLoop* loopOf(const SummarySource& source, const SummaryTime& findings) {
    if (!source.loop || *source.loop < 0 ||
        static_cast<std::size_t>(*source.loop) >= findings.loops.size()) {
        return nullptr;
    }
    return &findings.loops[static_cast<std::size_t>(*source.loop)];
}

// The findings object of the page's data for one time (see htmlReport.h).
std::string findingsJson(const SummaryTime& findings, bool fromSummary,
                         std::optional<double> latOffset) {
    std::string out = "{\"source\":";
    out += fromSummary ? "\"summary.json\"" : "\"result files\"";
    out += ",\"note\":";
    if (fromSummary) {
        out += "null";
    } else {
        out += quoted(findings.ranking
                          ? "no summary.json of this version: the ranked sources are those of the "
                            "sources file, without the answer in words"
                          : "no summary.json of this version: the loops and focal points of the "
                            "searches, not ranked");
    }
    const SummaryRanking* ranking = findings.ranking ? &*findings.ranking : nullptr;
    out += ",\"answer\":";
    out += ranking && !ranking->answer.empty() ? quoted(ranking->answer) : "null";
    out += ",\"ranked\":";
    out += ranking ? "true" : "false";
    out += ",\"circuits\":" + std::to_string(findings.loopCount);
    out += ",\"focal\":" + std::to_string(findings.focalPointCount);
    std::vector<float> cycles;
    for (const SummaryLoop& loop : findings.loops) {
        if (loop.cycleMs) {
            cycles.push_back(*loop.cycleMs);
        }
    }
    if (cycles.empty() && ranking && ranking->periodic && findings.loopCount > 0 &&
        std::isfinite(ranking->cycleLengthMs)) {
        cycles.push_back(ranking->cycleLengthMs);
    }
    out += ",\"cycles\":";
    appendFloats(out, cycles);

    std::string sources;
    std::string rows;
    if (ranking) {
        for (const SummarySource& source : ranking->sources) {
            const SummaryLoop* loop = loopOf(source, findings);
            float cycle = loop && loop->cycleMs ? *loop->cycleMs : NAN;
            if (std::isnan(cycle) && ranking->periodic) {
                cycle = ranking->cycleLengthMs;
            }
            const bool circuit = source.kind == "circuit";
            addItem(sources, "{\"rank\":" + std::to_string(source.rank) +
                                 ",\"kind\":" + quoted(source.kind) + ",\"position\":[" +
                                 pointText(source.xyz) + "],\"path\":" + pathText(source.path) +
                                 ",\"loop\":" + optionalText(source.loop) + "}");
            addItem(rows, tableRow(source.rank, circuit ? "reentrant circuit" : "focal source",
                                   source.xyz, sourceDetail(source, cycle, latOffset)));
        }
    } else {
        int rank = 0;
        for (const SummaryLoop& loop : findings.loops) {
            std::string detail = loop.cycleMs ? "cycle " + rounded(*loop.cycleMs, 0) + " ms, " : "";
            detail +=
                rounded(loop.lengthMm, 1) + " mm around, support " + std::to_string(loop.amount);
            addItem(rows, tableRow(++rank, "reentrant circuit", loop.centre, detail));
        }
        for (const SummaryFocalPoint& focal : findings.focalPoints) {
            addItem(rows, tableRow(++rank, "focal point", focal.xyz,
                                   "point " + std::to_string(focal.point) + ", " +
                                       counted(static_cast<std::size_t>(focal.arrows), "arrow")));
        }
    }
    out += ",\"sources\":[" + sources + "],\"table\":[" + rows + "],\"warnings\":[";
    if (ranking) {
        std::string warnings;
        for (const std::string& warning : ranking->warnings) {
            addItem(warnings, quoted(warning));
        }
        out += warnings;
    }
    return out + "]}";
}

// Escapes what would end the script element that holds the data: "<" appears in the JSON text
// only inside strings, where "\u003c" reads the same.
std::string scriptSafe(const std::string& jsonText) {
    std::string out;
    out.reserve(jsonText.size());
    for (char c : jsonText) {
        if (c == '<') {
            out += "\\u003c";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

float arrowSpacingFor(const std::vector<float>& points) {
    std::array<float, 3> low{INFINITY, INFINITY, INFINITY};
    std::array<float, 3> high{-INFINITY, -INFINITY, -INFINITY};
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (std::isfinite(points[i + c])) {
                low[c] = std::min(low[c], points[i + c]);
                high[c] = std::max(high[c], points[i + c]);
            }
        }
    }
    if (!(high[0] >= low[0]) || !(high[1] >= low[1]) || !(high[2] >= low[2])) {
        return reportArrowSpacing;
    }
    const float diagonal = std::hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
    return std::max(reportArrowSpacing, diagonal / 10.0f);
}

HtmlReport::HtmlReport(std::string root, bool single, std::string runLine,
                       std::optional<std::string> runStarted, std::optional<double> latOffset)
    : root_(std::move(root)), single_(single), runLine_(std::move(runLine)),
      runStarted_(std::move(runStarted)), latOffset_(single ? latOffset : std::nullopt) {}

void HtmlReport::addTime(int t, const VtkPolyData& mesh, const PointFile& nodes,
                         const SummaryTime& findings, bool fromSummary) {
    if (meshJson_.empty()) {
        meshJson_ = "{\"positions\":";
        appendFloats(meshJson_, mesh.points);
        meshJson_ += ",\"triangles\":";
        if (mesh.polys.size() > 0) {
            appendInts(meshJson_, mesh.polys.connectivity);
        } else {
            meshJson_ += "null";
        }
        meshJson_ += '}';
        std::string measured;
        for (const Xyz& xyz : nodes.coords) {
            addItem(measured, pointText(xyz));
        }
        pointsJson_ = "{\"positions\":[" + measured + "]}";
        arrowSpacing_ = arrowSpacingFor(mesh.points);
    }
    if (timesJson_.empty() && findings.ranking) {
        firstAnswer_ = findings.ranking->answer;
    }

    // The times that were ranked: the fields file's when the run wrote one, else the display
    // mesh's; the arrows follow the same source.
    static const std::vector<float> none;
    const std::vector<float>* display = pointArray<float>(mesh, "activation_time");
    const std::vector<float>* fields = pointArray<float>(mesh, "lat_interpolated");
    const std::vector<float>* direction =
        pointArray<float>(mesh, fields ? "cv_direction" : "direction");
    std::string out = "{\"t\":" + std::to_string(t) + ",\"lat\":";
    appendFloats(out, fields ? *fields : display ? *display : none);
    out += ",\"latSource\":";
    out += fields ? "\"fields\"" : "\"display mesh\"";
    out += ",\"displayLat\":";
    if (fields && display) {
        appendFloats(out, *display);
    } else {
        out += "null";
    }
    out += ",\"scar\":";
    std::vector<std::size_t> scar;
    if (const auto* flags = pointArray<std::int32_t>(mesh, "scar")) {
        for (std::size_t i = 0; i < flags->size(); ++i) {
            if ((*flags)[i] != 0) {
                scar.push_back(i);
            }
        }
    }
    appendInts(out, scar);
    std::string roc;
    if (const auto* flags = pointArray<std::int32_t>(mesh, "roc_key")) {
        for (std::size_t i = 0; i < flags->size(); ++i) {
            if ((*flags)[i] != 0) {
                addItem(roc, pointText({mesh.points[3 * i], mesh.points[3 * i + 1],
                                        mesh.points[3 * i + 2]}));
            }
        }
    }
    out += ",\"roc\":[" + roc + "]";

    std::string origins;
    std::string directions;
    for (std::size_t i : sparseArrows(mesh.points, direction ? *direction : none, arrowSpacing_)) {
        addItem(origins,
                pointText({mesh.points[3 * i], mesh.points[3 * i + 1], mesh.points[3 * i + 2]}));
        addItem(directions,
                pointText({(*direction)[3 * i], (*direction)[3 * i + 1], (*direction)[3 * i + 2]}));
    }
    out += ",\"arrows\":{\"positions\":[" + origins + "],\"directions\":[" + directions + "]}";

    std::string loops;
    for (const SummaryLoop& loop : findings.loops) {
        std::string path;
        for (const SummaryLoopNode& node : loop.nodes) {
            addItem(path, pointText(node.xyz));
        }
        addItem(loops, "{\"path\":[" + path + "],\"centre\":[" + pointText(loop.centre) +
                           "],\"cycle\":" + (loop.cycleMs ? valueText(*loop.cycleMs) : "null") +
                           ",\"length\":" + valueText(loop.lengthMm) +
                           ",\"amount\":" + std::to_string(loop.amount) + ",\"variance\":" +
                           valueText(loop.variance) + ",\"intervar\":" + valueText(loop.intervar) +
                           ",\"rank\":" + optionalText(loop.rank) + "}");
    }
    std::string focal;
    for (const SummaryFocalPoint& point : findings.focalPoints) {
        addItem(focal, "{\"point\":" + std::to_string(point.point) + ",\"position\":[" +
                           pointText(point.xyz) + "],\"arrows\":" + std::to_string(point.arrows) +
                           "}");
    }
    out += ",\"loops\":[" + loops + "],\"focal\":[" + focal + "],\"findings\":";
    out += findingsJson(findings, fromSummary, latOffset_);
    out += '}';
    timesJson_.push_back(std::move(out));
}

std::string HtmlReport::page() const {
    const std::string_view script = viewerScript();
    if (script.empty()) {
        throw RunError("This kavro-export was built without the browser viewer: install Node.js "
                       "and npm, run \"npm ci\" in the folder web/ of the source tree "
                       "(tools/setup-deps.sh does both), then build again",
                       exitData);
    }
    const std::string title = "KAVRO: " + root_;
    std::string data = "{\"schema\":2,\"title\":" + quoted(title) +
                       ",\"run\":" + (runLine_.empty() ? "null" : quoted(runLine_)) +
                       ",\"runStarted\":" + (runStarted_ ? quoted(*runStarted_) : "null") +
                       ",\"series\":" + (single_ ? "false" : "true") + ",\"latOffset\":" +
                       (latOffset_ ? valueText(static_cast<float>(*latOffset_)) : "null") +
                       ",\"mesh\":" + meshJson_ + ",\"points\":" + pointsJson_ +
                       ",\"arrowSpacing\":" + formatNumber(arrowSpacing_) + ",\"times\":[";
    std::string times;
    for (const std::string& time : timesJson_) {
        addItem(times, time);
    }
    data += times + "]}";

    std::string page;
    page.reserve(data.size() + script.size() + 1024);
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    page += markupEscaped(firstAnswer_.empty() ? title : firstAnswer_ + " - " + title);
    page += "</title>\n</head>\n<body>\n<div id=\"kavro-app\"></div>\n"
            "<script type=\"application/json\" id=\"kavro-data\">";
    page += scriptSafe(data);
    page += "</script>\n<script>\n";
    page += script;
    page += "\n</script>\n</body>\n</html>\n";
    return page;
}
