#include "interop/htmlReport.h"

#include "core/caseFiles.h"
#include "core/error.h"
#include "core/numberFormat.h"
#include "core/numeric.h"
#include "interop/markupEscape.h"
#include "output/runRecord.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

namespace {

using nlohmann::json;

// The findings of a run in one document, when its fields stage wrote one.
constexpr const char* summaryName = "summary.json";
// The summaries this report reads: schema 1 and the schema 2 that added the answer and ranks.
bool knownSummarySchema(const json& summary) {
    const int schema = summary.value("schema", 0);
    return schema == 1 || schema == 2;
}

void appendValue(std::string& out, float value) {
    if (std::isfinite(value)) {
        appendNumber(out, value);
    } else {
        out += "null";
    }
}

void appendFloats(std::string& out, const float* values, std::size_t count) {
    out += '[';
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0) {
            out += ',';
        }
        appendValue(out, values[k]);
    }
    out += ']';
}

void appendFloats(std::string& out, const std::vector<float>& values) {
    appendFloats(out, values.data(), values.size());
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

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        throw RunError("Unable to read file: " + path, exitData);
    }
    return text.str();
}

// The activation times of a time series' point: its values up to the first -1.
std::vector<float> activations(const std::vector<float>& series) {
    std::vector<float> times;
    for (float value : series) {
        if (value == -1.0f) {
            break;
        }
        times.push_back(value);
    }
    return times;
}

// The cycle length at a loop of a time series window starting at t: the median over its nodes of
// the time from the node's activation in the window (its first one after t, else its first one)
// to its next activation.
std::optional<float> seriesCycle(const LoopRow& loop, const PointFile& nodes, int t) {
    std::vector<float> cycles;
    for (int node : loop.nodes) {
        const std::vector<float> times = activations(nodes.values[static_cast<std::size_t>(node)]);
        if (times.empty()) {
            continue;
        }
        const auto later =
            std::find_if(times.begin(), times.end(), [&](float v) { return v > float(t); });
        const float at = later != times.end() ? *later : times.front();
        const auto next = std::find_if(times.begin(), times.end(), [&](float v) { return v > at; });
        if (next != times.end()) {
            cycles.push_back(*next - at);
        }
    }
    if (cycles.empty()) {
        return std::nullopt;
    }
    std::sort(cycles.begin(), cycles.end());
    const std::size_t middle = cycles.size() / 2;
    return cycles.size() % 2 ? cycles[middle] : (cycles[middle - 1] + cycles[middle]) / 2;
}

// The vertices that keep a propagation arrow: the first one with a direction in every cube of
// edge `spacing`, in vertex order.
std::vector<std::size_t> sparseArrows(const std::vector<float>& points,
                                      const std::vector<float>& direction, float spacing) {
    std::set<std::array<int, 3>> taken;
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; 3 * i + 2 < points.size() && 3 * i + 2 < direction.size(); ++i) {
        const float* d = &direction[3 * i];
        if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) {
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

std::string tableRow(int rank, const std::string& kind, const Xyz& xyz, const std::string& detail) {
    return "{\"rank\":" + std::to_string(rank) + ",\"kind\":" + quoted(kind) +
           ",\"x\":" + valueText(xyz[0]) + ",\"y\":" + valueText(xyz[1]) +
           ",\"z\":" + valueText(xyz[2]) + ",\"detail\":" + quoted(detail) + "}";
}

std::string millimetres(float value) {
    return formatNumber(std::round(value * 10.0f) / 10.0f);
}

std::string counted(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// `value` rounded to `decimals` places, in the files' digits.
std::string rounded(float value, int decimals) {
    const float scale = std::pow(10.0f, static_cast<float>(decimals));
    return formatNumber(std::round(value * scale) / scale);
}

// What a ranked source's row says besides its kind and place, in words.
std::string sourceDetail(const json& source, bool circuit) {
    auto number = [&](const char* key) -> std::optional<float> {
        if (source.contains(key) && source[key].is_number()) {
            return source[key].get<float>();
        }
        return std::nullopt;
    };
    std::string detail;
    auto add = [&](const std::string& part) { detail += (detail.empty() ? "" : ", ") + part; };
    if (const auto share = number("cycle_share"); circuit && share) {
        add("covers " + rounded(*share * 100.0f, 0) + " % of the cycle");
    }
    if (const auto score = number("score")) {
        add("score " + rounded(*score, 2));
    }
    if (const auto earliest = number("earliest_ms"); !circuit && earliest) {
        add("earliest " + rounded(*earliest, 1) + " ms");
    }
    if (const auto arrows = number("focal_arrows"); !circuit && arrows) {
        add(counted(static_cast<std::size_t>(truncToInt(*arrows)), "focal arrow"));
    }
    return detail;
}

// The findings and table of summary.json for the time `t`: every ranked source in the table;
// the loops and focal points counted as the engine counted them at that time, or by the kinds
// of the ranked sources when the summary has no counts for it.
std::string summaryFindings(const std::string& text, const std::string& file, int t) {
    json summary;
    try {
        summary = json::parse(text);
    } catch (const json::exception& error) {
        throw RunError(file + " cannot be read: " + error.what(), exitData);
    }
    if (!summary.is_object() || !knownSummarySchema(summary) ||
        !summary.contains("sources") || !summary["sources"].is_array()) {
        throw RunError(file + " is not a summary of schema 1 or 2 with its sources", exitData);
    }
    int circuits = 0;
    int focal = 0;
    std::string rows;
    for (const json& source : summary["sources"]) {
        if (!source.is_object()) {
            continue;
        }
        const std::string kind = source.value("kind", std::string());
        circuits += kind == "circuit" ? 1 : 0;
        focal += kind == "focal" ? 1 : 0;
        const std::string detail = sourceDetail(source, kind == "circuit");
        auto coordinate = [&](const char* key) {
            return source.contains(key) && source[key].is_number() ? source[key].get<float>() : NAN;
        };
        addItem(rows,
                tableRow(source.value("rank", 0), kind == "circuit" ? "reentrant circuit" : kind,
                         {coordinate("x"), coordinate("y"), coordinate("z")}, detail));
    }
    if (summary.contains("times") && summary["times"].is_array()) {
        for (const json& time : summary["times"]) {
            if (time.is_object() && time.value("time", -1) == t && time.contains("loop_count") &&
                time["loop_count"].is_number_integer() && time.contains("focal_point_count") &&
                time["focal_point_count"].is_number_integer()) {
                circuits = time["loop_count"].get<int>();
                focal = time["focal_point_count"].get<int>();
            }
        }
    }
    std::string cycles = "[]";
    if (summary.contains("fields") && summary["fields"].is_object() && circuits > 0) {
        const json& fields = summary["fields"];
        if (fields.contains("cycle_length_ms") && fields["cycle_length_ms"].is_number()) {
            cycles = "[";
            appendValue(cycles, fields["cycle_length_ms"].get<float>());
            cycles += ']';
        }
    }
    return "{\"source\":\"summary.json\",\"circuits\":" + std::to_string(circuits) +
           ",\"focal\":" + std::to_string(focal) + ",\"cycles\":" + cycles + ",\"table\":[" + rows +
           "]}";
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

HtmlReport::HtmlReport(const RunOutput& files, const std::string& root, bool single)
    : files_(files), root_(root), single_(single) {
    const std::string output = (std::filesystem::path(root) / case_files::outputFolder).string();
    if (files.recorded()) {
        if (const std::optional<RunRecord> record = readRunRecord(output)) {
            runLine_ = "Results of the run of " + record->started + " (" + record->status + ")";
            const json settings = json::parse(record->settings, nullptr, false);
            if (single && settings.is_object() && settings.contains("period") &&
                settings["period"].is_number()) {
                period_ = settings["period"].get<float>();
            }
        }
    }
    const std::filesystem::path summaryPath = std::filesystem::path(output) / summaryName;
    std::string summaryFile;
    if (files.has(summaryName)) {
        summaryFile = files.path(summaryName);
    } else if (!files.recorded() && std::filesystem::is_regular_file(summaryPath)) {
        summaryFile = summaryPath.string();
    }
    if (!summaryFile.empty()) {
        Summary summary;
        summary.text = readWhole(summaryFile);
        const json parsed = json::parse(summary.text, nullptr, false);
        if (parsed.is_object() && parsed.contains("fields") && parsed["fields"].is_object()) {
            summary.time = parsed["fields"].value("time", 0);
        }
        // A summary without ranked sources (a time series, a run with --fields 0) adds nothing
        // to what the result files say; one that is not a summary at all is refused.
        if (!parsed.is_object() || !knownSummarySchema(parsed)) {
            summaryFindings(summary.text, summaryFile, summary.time);
        }
        if (parsed.contains("sources")) {
            summaryFindings(summary.text, summaryFile, summary.time);
            summary_ = std::move(summary);
        }
    }
}

void HtmlReport::addTime(int t, const VtkPolyData& mesh, const PointFile& nodes) {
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
    }

    std::string out = "{\"t\":" + std::to_string(t) + ",\"lat\":";
    static const std::vector<float> none;
    const std::vector<float>* lat = pointArray<float>(mesh, "activation_time");
    appendFloats(out, lat ? *lat : none);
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

    const std::vector<float>* direction = pointArray<float>(mesh, "direction");
    std::string origins;
    std::string directions;
    for (std::size_t i :
         sparseArrows(mesh.points, direction ? *direction : none, reportArrowSpacing)) {
        addItem(origins,
                pointText({mesh.points[3 * i], mesh.points[3 * i + 1], mesh.points[3 * i + 2]}));
        addItem(directions,
                pointText({(*direction)[3 * i], (*direction)[3 * i + 1], (*direction)[3 * i + 2]}));
    }
    out += ",\"arrows\":{\"positions\":[" + origins + "],\"directions\":[" + directions + "]}";

    // The loops and focal files were checked by the export before; their nodes are among the
    // measured points.
    const std::vector<LoopRow> loops = readLoopFile(files_.path(case_files::resultLoops(t)));
    std::vector<FocalRow> arrowsOut;
    if (files_.has(case_files::resultFocal(t))) {
        arrowsOut = readFocalFile(files_.path(case_files::resultFocal(t)));
    }
    std::string loopsJson;
    std::string rows;
    std::vector<float> cycles;
    int rank = 0;
    for (const LoopRow& loop : loops) {
        std::string path;
        for (int node : loop.nodes) {
            addItem(path, pointText(nodes.coords[static_cast<std::size_t>(node)]));
        }
        const std::optional<float> cycle = single_ ? period_ : seriesCycle(loop, nodes, t);
        if (cycle) {
            cycles.push_back(*cycle);
        }
        const std::string cycleText = cycle ? valueText(*cycle) : "null";
        addItem(loopsJson, "{\"path\":[" + path + "],\"centre\":[" + pointText(loop.core) +
                               "],\"cycle\":" + cycleText +
                               ",\"length\":" + formatNumber(loop.length) +
                               ",\"amount\":" + std::to_string(loop.amount) +
                               ",\"variance\":" + formatNumber(loop.variance) +
                               ",\"intervar\":" + formatNumber(loop.intervar) + "}");
        std::string detail = cycle ? "cycle " + formatNumber(std::round(*cycle)) + " ms, " : "";
        detail += millimetres(loop.length) + " mm around, support " + std::to_string(loop.amount);
        addItem(rows, tableRow(++rank, "reentrant circuit", loop.core, detail));
    }

    // One focal point per distinct index, in the order of the file, with its arrows counted.
    std::vector<int> order;
    std::map<int, std::pair<Xyz, int>> focal;
    for (const FocalRow& arrow : arrowsOut) {
        auto [it, added] = focal.try_emplace(arrow.key, arrow.xyz, 0);
        if (added) {
            order.push_back(arrow.key);
        }
        ++it->second.second;
    }
    std::string focalJson;
    for (int key : order) {
        const auto& [xyz, count] = focal[key];
        addItem(focalJson, "{\"point\":" + std::to_string(key) + ",\"position\":[" +
                               pointText(xyz) + "],\"arrows\":" + std::to_string(count) + "}");
        addItem(rows, tableRow(++rank, "focal point", xyz,
                               "point " + std::to_string(key) + ", " +
                                   counted(static_cast<std::size_t>(count), "arrow")));
    }
    out += ",\"loops\":[" + loopsJson + "],\"focal\":[" + focalJson + "],\"findings\":";
    if (summary_ && summary_->time == t) {
        out += summaryFindings(summary_->text, summaryName, t);
    } else {
        std::string cycleList;
        appendFloats(cycleList, cycles);
        out += "{\"source\":\"result files\",\"circuits\":" + std::to_string(loops.size()) +
               ",\"focal\":" + std::to_string(order.size()) + ",\"cycles\":" + cycleList +
               ",\"table\":[" + rows + "]}";
    }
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
    std::string data = "{\"schema\":1,\"title\":" + quoted(title) +
                       ",\"run\":" + (runLine_.empty() ? "null" : quoted(runLine_)) +
                       ",\"series\":" + (single_ ? "false" : "true") + ",\"mesh\":" + meshJson_ +
                       ",\"points\":" + pointsJson_ +
                       ",\"arrowSpacing\":" + formatNumber(reportArrowSpacing) + ",\"times\":[";
    std::string times;
    for (const std::string& time : timesJson_) {
        addItem(times, time);
    }
    data += times + "]}";

    std::string page;
    page.reserve(data.size() + script.size() + 1024);
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    page += markupEscaped(title);
    page += "</title>\n</head>\n<body>\n<div id=\"kavro-app\"></div>\n"
            "<script type=\"application/json\" id=\"kavro-data\">";
    page += scriptSafe(data);
    page += "</script>\n<script>\n";
    page += script;
    page += "\n</script>\n</body>\n</html>\n";
    return page;
}
