#include "output/runSummary.h"

#include "core/numberFormat.h"

#include <algorithm>
#include <cmath>

using nlohmann::ordered_json;

namespace {

// The loop file's limit.
constexpr std::size_t maxLoops = 100;

ordered_json vertexOf(std::span<const int> meshVertices, int node) {
    if (node < 0 || static_cast<std::size_t>(node) >= meshVertices.size()) {
        return nullptr;
    }
    return meshVertices[static_cast<std::size_t>(node)];
}

ordered_json pointAt(const Array2D<float>& points, int node) {
    if (node < 0 || node >= points.rows()) {
        return {{"x", nullptr}, {"y", nullptr}, {"z", nullptr}};
    }
    return {{"x", csvNumber(points[node][0])},
            {"y", csvNumber(points[node][1])},
            {"z", csvNumber(points[node][2])}};
}

ordered_json loopOf(const Loop& loop, const Array2D<float>& points,
                    std::span<const int> meshVertices, float cycle) {
    const Vec3& core = loop.getCore();
    ordered_json nodes = ordered_json::array();
    float lowest = INFINITY;
    float highest = -INFINITY;
    for (int k = 0; k < loop.getSize(); ++k) {
        const int node = loop.getNode(k);
        const float phase = loop.getPhase(k);
        lowest = std::min(lowest, phase);
        highest = std::max(highest, phase);
        ordered_json entry = {{"node", node}, {"mesh_vertex", vertexOf(meshVertices, node)}};
        entry.update(pointAt(points, node));
        entry["phase_ms"] = csvNumber(phase);
        nodes.push_back(std::move(entry));
    }
    return {{"centre",
             {{"x", csvNumber(core[0])}, {"y", csvNumber(core[1])}, {"z", csvNumber(core[2])}}},
            {"amount", loop.getAmount()},
            {"variance", csvNumber(loop.getVariance())},
            {"intervar", csvNumber(loop.getIntervar())},
            {"length_mm", csvNumber(loop.getLength())},
            {"phase_span_ms", loop.getSize() > 0 ? csvNumber(highest - lowest) : ordered_json()},
            {"cycle_ms", csvNumber(cycle)},
            {"rank", nullptr},
            {"nodes", std::move(nodes)}};
}

// Each loop that a ranked source stands for gets that source's rank.
void rankLoops(ordered_json& loops, const ordered_json& fields) {
    if (!fields.contains("sources")) {
        return;
    }
    for (const ordered_json& source : fields.at("sources")) {
        const ordered_json loop = source.value("loop", ordered_json());
        if (loop.is_number_integer() && loop.get<std::int64_t>() >= 0 &&
            loop.get<std::size_t>() < loops.size()) {
            loops[loop.get<std::size_t>()]["rank"] = source.at("rank");
        }
    }
}

} // namespace

ordered_json csvNumber(float value) {
    if (!std::isfinite(value)) {
        return nullptr;
    }
    return ordered_json::parse(formatNumber(value));
}

void RunSummary::setInput(int points, int pointsKept, int meshVertices) {
    const std::lock_guard<std::mutex> lock(mutex_);
    input_ = {{"points", points}, {"points_kept", pointsKept}, {"mesh_vertices", meshVertices}};
}

void RunSummary::setLatOffset(std::optional<double> offset) {
    const std::lock_guard<std::mutex> lock(mutex_);
    latOffset_ = offset;
}

std::optional<double> RunSummary::latOffset() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return latOffset_;
}

void RunSummary::addTime(int t, std::span<const Loop> loops, const FocalArrows& focals,
                         const Array2D<float>& points, std::span<const int> meshVertices,
                         std::span<const float> loopCycles) {
    ordered_json loopList = ordered_json::array();
    for (const Loop& loop : loops) {
        if (isEndOfLoops(loop) || loopList.size() == maxLoops) {
            break;
        }
        const std::size_t k = loopList.size();
        loopList.push_back(
            loopOf(loop, points, meshVertices, k < loopCycles.size() ? loopCycles[k] : NAN));
    }
    ordered_json focalList = ordered_json::array();
    std::size_t arrows = 0;
    for (int key = 0; key < focals.size(); ++key) {
        const std::size_t count = focals.row(key).size();
        if (count == 0) {
            continue;
        }
        arrows += count;
        ordered_json entry = {{"point", key}, {"mesh_vertex", vertexOf(meshVertices, key)}};
        entry.update(pointAt(points, key));
        entry["arrows"] = count;
        focalList.push_back(std::move(entry));
    }
    ordered_json time = {{"time", t},
                         {"loop_count", loopList.size()},
                         {"focal_point_count", focalList.size()},
                         {"focal_arrow_count", arrows},
                         {"loops", std::move(loopList)},
                         {"focal_points", std::move(focalList)}};
    const std::lock_guard<std::mutex> lock(mutex_);
    times_[t] = std::move(time);
}

void RunSummary::setFields(ordered_json fields) {
    const std::lock_guard<std::mutex> lock(mutex_);
    fields_ = std::move(fields);
}

void RunSummary::setTimeFields(int t, ordered_json fields) {
    const std::lock_guard<std::mutex> lock(mutex_);
    timeFields_[t] = std::move(fields);
}

std::string RunSummary::text(const std::string& program, const std::string& version,
                             const std::vector<std::string>& commandLine,
                             const std::string& settings) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    ordered_json document;
    document["schema"] = 2;
    document["program"] = program;
    document["version"] = version;
    document["command_line"] = commandLine;
    document["input"] = input_.is_null() ? ordered_json::object() : input_;
    document["input"]["lat_offset_ms"] = latOffset_ ? ordered_json(*latOffset_) : ordered_json();
    document["settings"] = ordered_json::parse(settings);
    ordered_json times = ordered_json::array();
    for (const auto& [t, time] : times_) {
        times.push_back(time);
        if (const auto fields = timeFields_.find(t); fields != timeFields_.end()) {
            for (const auto& [key, value] : fields->second.items()) {
                times.back()[key] = value;
            }
            rankLoops(times.back()["loops"], fields->second);
        } else if (fields_.is_object() && fields_.contains("fields") &&
                   fields_.at("fields").value("time", t - 1) == t) {
            rankLoops(times.back()["loops"], fields_);
        }
    }
    document["times"] = std::move(times);
    if (fields_.is_object()) {
        for (const auto& [key, value] : fields_.items()) {
            document[key] = value;
        }
    }
    return document.dump(2) + "\n";
}
