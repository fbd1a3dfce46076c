#include "output/summaryFile.h"

#include "output/runSummary.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using nlohmann::ordered_json;

ordered_json number(double value) {
    return csvNumber(static_cast<float>(value));
}

ordered_json pathOf(const std::vector<Point3>& path) {
    ordered_json places = ordered_json::array();
    for (const Point3& p : path) {
        places.push_back({number(p[0]), number(p[1]), number(p[2])});
    }
    return places;
}

std::string fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    // "-0" and "-0.0" read as a sign that is not there.
    const std::string s = text;
    return s.find_first_not_of("-0.") == std::string::npos ? s.substr(s[0] == '-' ? 1 : 0) : s;
}

ordered_json sourceOf(const RankedSource& s) {
    return {{"rank", s.rank},
            {"kind", std::string(sourceKindName(s.kind))},
            {"x", number(s.position[0])},
            {"y", number(s.position[1])},
            {"z", number(s.position[2])},
            {"vertex", s.vertex},
            {"score", number(s.score)},
            {"cycle_share", number(s.cycleShare)},
            {"earliest_ms", number(s.earliestMs)},
            {"focal_arrows", s.focalArrows},
            {"loop", s.loop >= 0 ? ordered_json(s.loop) : ordered_json()},
            {"path", pathOf(s.path)}};
}

ordered_json earlyMeetsLateOf(const std::optional<EarlyMeetsLate>& line) {
    if (!line) {
        return nullptr;
    }
    return {{"pairs", line->pairs},
            {"all_pairs", line->allPairs},
            {"length_mm", number(line->lengthMm)},
            {"x", number(line->centre[0])},
            {"y", number(line->centre[1])},
            {"z", number(line->centre[2])},
            {"span_ms", number(line->spanMs)},
            {"reading", "a line of block, a reentry, or a change of the reference annotation"}};
}

} // namespace

std::string answerOf(const FieldsResult& fields, std::optional<double> latOffset) {
    if (fields.sources.empty()) {
        return "No focal source or reentrant circuit found";
    }
    const RankedSource& s = fields.sources.front();
    std::string text =
        s.kind == SourceKind::focal ? "Focal source at (" : "Reentrant circuit around (";
    for (std::size_t c = 0; c < 3; ++c) {
        text += (c > 0 ? ", " : "") + fixed(s.position[c], 1);
    }
    text += ") mm";
    if (s.kind == SourceKind::focal && std::isfinite(s.earliestMs)) {
        text += ", earliest " + fixed(s.earliestMs, 0) + " ms";
        if (latOffset && *latOffset != 0.0) {
            text += ", " + fixed(s.earliestMs - *latOffset, 0) + " ms on the mapping system";
        }
    }
    if (s.kind == SourceKind::circuit && fields.cycle.periodic) {
        text += ", cycle " + fixed(fields.cycle.cycleLength, 0) + " ms";
    }
    if (!std::isfinite(s.score)) {
        text += ", unscored";
    }
    const std::size_t n = fields.sources.size();
    text += " (1 of " + std::to_string(n) + (n == 1 ? " ranked source)" : " ranked sources)");
    return text;
}

ordered_json summaryOf(int t, const FieldsResult& fields, std::optional<double> latOffset) {
    ordered_json summary;
    summary["top_source"] =
        fields.sources.empty() ? ordered_json() : sourceOf(fields.sources.front());
    ordered_json sources = ordered_json::array();
    for (const RankedSource& s : fields.sources) {
        sources.push_back(sourceOf(s));
    }
    summary["sources"] = sources;
    summary["answer"] = answerOf(fields, latOffset);
    int outliers = 0;
    for (const char o : fields.outliers) {
        outliers += o ? 1 : 0;
    }
    summary["fields"] = {
        {"time", t},
        {"surface", fields.mesh.hasTriangles() ? "triangles" : "nearest-neighbour graph"},
        {"vertices", fields.mesh.vertexCount()},
        {"triangles", fields.mesh.triangles().size()},
        {"measured_points", fields.points.size()},
        {"used_points", fields.usedPoints},
        {"off_surface_points", fields.offSurface},
        {"outliers", outliers},
        {"times", fields.cycle.periodic ? "periodic" : "plain"},
        {"cycle_length_ms", number(fields.cycle.cycleLength)},
        {"cut_edges", fields.activation.cutEdges},
        {"velocity_method", std::string(meshVelocityName(fields.method))},
        {"given_triangles", fields.givenTriangles},
        {"vertices_outside_triangles", fields.verticesOutsideTriangles},
        {"early_meets_late", earlyMeetsLateOf(fields.earlyMeetsLate)},
        {"warnings", fields.warnings},
    };
    return summary;
}
