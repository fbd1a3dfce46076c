#include "output/fieldFiles.h"

#include "core/numberFormat.h"
#include "output/outputFile.h"

namespace {

void appendValue(std::string& text, double value) {
    text += ',';
    appendNumber(text, static_cast<float>(value));
}

void appendPoint3(std::string& text, const Point3& p) {
    for (const double c : p) {
        appendValue(text, c);
    }
}

} // namespace

void writeFieldsFile(const RunContext& run, int t, const FieldsResult& fields) {
    std::string text = "vertex,x,y,z,lat_ms,distance_mm,speed_mm_per_ms,dir_x,dir_y,dir_z,"
                       "divergence\n";
    for (int v = 0; v < fields.mesh.vertexCount(); ++v) {
        const auto k = static_cast<std::size_t>(v);
        text += std::to_string(v);
        appendPoint3(text, fields.mesh.point(v));
        appendValue(text, fields.activation.times[k]);
        appendValue(text, fields.activation.distance[k]);
        appendValue(text, fields.meshVelocity[k].speed);
        appendPoint3(text, fields.meshVelocity[k].direction);
        appendValue(text, fields.divergence[k]);
        text += '\n';
    }
    writeWholeFile(run.outputPath(case_files::fieldsFile(t)), text, run.writes);
}

void writeVelocityPointsFile(const RunContext& run, int t, const FieldsResult& fields) {
    std::string text = "point,x,y,z,method,speed_mm_per_ms,dir_x,dir_y,dir_z\n";
    for (std::size_t i = 0; i < fields.points.size(); ++i) {
        if (!fields.used[i]) {
            continue;
        }
        for (const auto& [name, estimates] : {std::pair{"triangulation", &fields.triangulation},
                                              std::pair{"quadric", &fields.quadric}}) {
            text += std::to_string(i);
            appendPoint3(text, fields.points[i]);
            text += ',';
            text += name;
            appendValue(text, (*estimates)[i].speed);
            appendPoint3(text, (*estimates)[i].direction);
            text += '\n';
        }
    }
    writeWholeFile(run.outputPath(case_files::cvPointsFile(t)), text, run.writes);
}

void writeSourcesFile(const RunContext& run, int t, const FieldsResult& fields) {
    std::string text = "rank,kind,x,y,z,vertex,score,cycle_share,earliest_ms,focal_arrows\n";
    for (const RankedSource& s : fields.sources) {
        text += std::to_string(s.rank);
        text += ',';
        text += sourceKindName(s.kind);
        appendPoint3(text, s.position);
        text += ',';
        text += std::to_string(s.vertex);
        appendValue(text, s.score);
        appendValue(text, s.cycleShare);
        appendValue(text, s.earliestMs);
        text += ',';
        text += std::to_string(s.focalArrows);
        text += '\n';
    }
    writeWholeFile(run.outputPath(case_files::sourcesFile(t)), text, run.writes);
}

std::string topSourceLine(const FieldsResult& fields) {
    if (fields.sources.empty()) {
        return "Top source: none (no focal site or circuit was found)";
    }
    const RankedSource& s = fields.sources.front();
    std::string line = "Top source: ";
    line += sourceKindName(s.kind);
    line += " at (";
    for (std::size_t c = 0; c < 3; ++c) {
        line += c > 0 ? ", " : "";
        appendNumber(line, static_cast<float>(s.position[c]));
    }
    line += ") mm, vertex ";
    line += std::to_string(s.vertex);
    line += ", score ";
    appendNumber(line, static_cast<float>(s.score));
    return line;
}
