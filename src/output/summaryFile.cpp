#include "output/summaryFile.h"

#include "output/runSummary.h"

namespace {

using nlohmann::ordered_json;

ordered_json number(double value) {
    return csvNumber(static_cast<float>(value));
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
            {"focal_arrows", s.focalArrows}};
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

ordered_json summaryOf(int t, const FieldsResult& fields) {
    ordered_json summary;
    summary["top_source"] =
        fields.sources.empty() ? ordered_json() : sourceOf(fields.sources.front());
    ordered_json sources = ordered_json::array();
    for (const RankedSource& s : fields.sources) {
        sources.push_back(sourceOf(s));
    }
    summary["sources"] = sources;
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
