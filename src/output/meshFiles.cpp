#include "output/meshFiles.h"

#include "core/geometry.h"
#include "core/numberFormat.h"
#include "output/outputFile.h"

#include <cmath>
#include <string>

namespace {

void write(const RunContext& run, const std::string& name, const std::string& text) {
    writeWholeFile(run.outputPath(name), text, run.writes);
}

} // namespace

void writeScarFile(const RunContext& run, int n, const Array2D<float>& mesh,
                   std::span<const float> meshTimes) {
    std::string text;
    for (std::size_t i = 0; i < meshTimes.size(); ++i) {
        if (std::isnan(meshTimes[i])) {
            appendPoint(text, mesh[static_cast<int>(i)], ',');
            text += ",black\n";
        }
    }
    write(run, case_files::scarFile(n), text);
}

void writePointFile(const RunContext& run, const MapPoints& points) {
    std::string text;
    for (int i = 0; i < points.count(); ++i) {
        text += std::to_string(i);
        text += " : ";
        appendPoint(text, points.coords[i], ' ');
        text += ' ';
        appendNumber(text, points.times[static_cast<std::size_t>(i)]);
        text += '\n';
    }
    write(run, case_files::pointFile(points.count()), text);
}

void writeMeshFile(const RunContext& run, int n, const Array2D<float>& mesh,
                   const MeshFields& fields) {
    std::string text;
    for (int i = 0; i < fields.count(); ++i) {
        text += std::to_string(i);
        text += " : ";
        appendPoint(text, mesh[i], ' ');
        text += ' ';
        appendNumber(text, fields.times[static_cast<std::size_t>(i)]);
        text += " -1000.0 ";
        appendNumber(text, fields.speeds[static_cast<std::size_t>(i)]);
        text += '\n';
    }
    write(run, case_files::meshFile(n), text);
}

void writeFieldFile(const RunContext& run, std::string_view field, int t, int n,
                    const Array2D<float>& mesh, const MeshFields& fields) {
    std::string text = "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed\n";
    for (int i = 0; i < fields.count(); ++i) {
        const float c = fields.times[static_cast<std::size_t>(i)];
        if (!(c > 0.0f)) {
            continue;
        }
        const float* v = fields.directions[i];
        const float length = hypot3(v);
        if (!(length > 0.0f && length < 1000.0f)) {
            continue;
        }
        appendNumber(text, c);
        text += ',';
        appendNumber(text, length);
        text += ',';
        appendPoint(text, mesh[i], ',');
        text += ',';
        const float unit[3] = {v[0] / length, v[1] / length, v[2] / length};
        appendPoint(text, unit, ',');
        text += '\n';
    }
    write(run, case_files::fieldFile(field, t, n), text);
}

void writeRocFile(const RunContext& run, int t, int n, const Array2D<float>& mesh,
                  const MeshFields& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.rocKeys.size(); ++i) {
        if (fields.rocKeys[i] == 1) {
            appendPoint(text, mesh[static_cast<int>(i)], ',');
            text += ",white\n";
        }
    }
    write(run, case_files::rocFile(t, n), text);
}

void writeSpeedFile(const RunContext& run, int t, int n, const Array2D<float>& mesh,
                    const MeshFields& fields) {
    std::string text = "speed,x,y,z\n";
    for (int i = 0; i < fields.count(); ++i) {
        appendNumber(text, fields.speeds[static_cast<std::size_t>(i)]);
        text += ',';
        appendPoint(text, mesh[i], ',');
        text += '\n';
    }
    write(run, case_files::speedFile(t, n), text);
}
