#include "output/writers.h"

#include "core/geometry.h"
#include "core/numberFormat.h"
#include "log/log.h"
#include "output/outputFile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>

namespace {

constexpr int maxLoopLines = 100;

void writeText(const std::string& path, const std::string& text) {
    OutputFile file(path);
    file.stream() << text;
    file.commit();
}

std::string outputPath(const std::string& folder, const std::string& name) {
    return folder + "/output/" + name;
}

// "x" + separator + "y" + separator + "z".
void appendPoint(std::string& text, const float* p, char separator) {
    appendNumber(text, p[0]);
    text += separator;
    appendNumber(text, p[1]);
    text += separator;
    appendNumber(text, p[2]);
}

void appendFocalLine(std::string& text, const float* point, int key, int partner) {
    appendPoint(text, point, ',');
    text += ",1,0,0,0,";
    text += std::to_string(key);
    text += ",0,";
    text += std::to_string(partner);
    text += ",0\n";
}

// The focal lines of the arrows among the first `count` points, the table scanned row by row.
template <typename PointOf>
std::string focalLines(const FocalArrows& focals, int count, PointOf pointOf) {
    std::string text;
    const int rows = std::min(count, focals.size());
    for (int key = 0; key < rows; ++key) {
        for (int partner : focals.row(key)) {
            if (partner < count) {
                appendFocalLine(text, pointOf(key), key, partner);
            }
        }
    }
    return text;
}

std::mutex speedFileLock;
std::mutex meshFileLock;

} // namespace

void writeResultLoops(const std::string& folder, int t, std::span<const Loop> loops) {
    std::string text;
    int written = 0;
    for (const Loop& loop : loops) {
        if (loop.getSize() < 0 || written == maxLoopLines) {
            break;
        }
        text += loop.line();
        text += '\n';
        ++written;
    }
    writeText(outputPath(folder, "result_loops_t" + std::to_string(t) + ".csv"), text);
}

void writeResultFocal(const std::string& folder, int t, const Basefront& front,
                      const FocalArrows& focals) {
    const std::string text = focalLines(focals, front.getAopReduced(),
                                        [&](int key) { return front.getCoordReduced(key); });
    writeText(outputPath(folder, "result_focal_t" + std::to_string(t) + ".csv"), text);
    DEBUG("end of focal");
}

void writeResultFocal(const std::string& folder, int t, const Graph& nodes,
                      const FocalArrows& focals) {
    std::string text;
    if (nodes.getCoords() != nullptr) {
        text = focalLines(focals, nodes.getSize(), [&](int key) { return nodes.getCoord(key); });
    }
    writeText(outputPath(folder, "result_focal_t" + std::to_string(t) + ".csv"), text);
}

void writeScarFile(const std::string& folder, int aop, const Basefront& front) {
    std::string text;
    for (int i = 0; i < front.getAopMesh(); ++i) {
        if (std::isnan(front.getAt(i))) {
            appendPoint(text, front.getCoord(i), ',');
            text += ",black\n";
        }
    }
    writeText(outputPath(folder, "scar_p" + std::to_string(aop) + ".csv"), text);
}

void writeLatFile(const std::string& folder, const Basefront& front) {
    std::string text;
    for (int i = 0; i < front.getAopReduced(); ++i) {
        text += std::to_string(i);
        text += " : ";
        appendPoint(text, front.getCoordReduced(i), ' ');
        text += ' ';
        appendNumber(text, front.getAtReduced(i));
        text += '\n';
    }
    writeText(outputPath(folder, "LAT_p" + std::to_string(front.getAopReduced()) + ".txt"), text);
}

void writeMeshFile(const std::string& folder, const Wavefront& front) {
    std::string text;
    for (int i = 0; i < front.getAopMesh(); ++i) {
        text += std::to_string(i);
        text += " : ";
        appendPoint(text, front.getCoord(i), ' ');
        text += ' ';
        appendNumber(text, front.getAt(i));
        text += " -1000.0 ";
        appendNumber(text, front.getSpeed(i)[0]);
        text += '\n';
    }
    const std::lock_guard<std::mutex> lock(meshFileLock);
    writeText(outputPath(folder, "LAT_mesh_p" + std::to_string(front.getAop()) + ".txt"), text);
}

void writeFront(const std::string& folder, const std::string& filename, int time, int aop,
                const Wavefront& front) {
    std::string text = "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed\n";
    for (int i = 0; i < front.getAopMesh(); ++i) {
        const float c = front.getAt(i);
        if (!(c > 0.0f)) {
            continue;
        }
        const float* v = front.getDirMesh(i);
        const float length = hypot3(v);
        if (!(length > 0.0f && length < 1000.0f)) {
            continue;
        }
        appendNumber(text, c);
        text += ',';
        appendNumber(text, length);
        text += ',';
        appendPoint(text, front.getCoord(i), ',');
        text += ',';
        const float unit[3] = {v[0] / length, v[1] / length, v[2] / length};
        appendPoint(text, unit, ',');
        text += '\n';
    }
    writeText(outputPath(folder, filename + "_t" + std::to_string(time) + "_p" +
                                     std::to_string(aop) + ".csv"),
              text);
}

void writeFront(const std::string& filename, const Wavefront& front, const Options& o) {
    writeFront(o.root, filename, o.time, o.aop, front);
}

void writeFront(const std::string& filename, const Wavefront& front, const Options& o, int time) {
    writeFront(o.root, filename, time, o.aop, front);
}

void writeROC(const std::string& folder, int time, int aop, const Wavefront& front) {
    std::string text;
    for (int i = 0; i < front.getAopMesh(); ++i) {
        if (front.getRocKey(i) == 1) {
            appendPoint(text, front.getCoord(i), ',');
            text += ",white\n";
        }
    }
    writeText(
        outputPath(folder, "roc_t" + std::to_string(time) + "_p" + std::to_string(aop) + ".txt"),
        text);
}

void writeSpeed(const Wavefront& front, const Options& o) {
    std::string text = "speed,x,y,z\n";
    for (int i = 0; i < front.getAopMesh(); ++i) {
        appendNumber(text, front.getSpeed(i)[0]);
        text += ',';
        appendPoint(text, front.getCoord(i), ',');
        text += '\n';
    }
    const std::lock_guard<std::mutex> lock(speedFileLock);
    writeText(outputPath(o.root, "speed_t" + std::to_string(o.time) + "_p" + std::to_string(o.aop) +
                                     ".csv"),
              text);
}

void writeAdjacency(const std::string& root, const Graph& wgFinal, int time) {
    std::string text;
    for (int i = 0; i < wgFinal.getSize(); ++i) {
        text += std::to_string(i);
        text += " :";
        for (int j : wgFinal.outEdges(i)) {
            text += ' ';
            text += std::to_string(j);
        }
        text += '\n';
    }
    writeText(outputPath(root, "graph_t" + std::to_string(time) + "_adj_list.txt"), text);
}

void writeNodeCoords(const std::string& root, const Graph& nb, int time) {
    std::string text;
    if (nb.getCoords() != nullptr) {
        for (int i = 0; i < nb.getSize(); ++i) {
            text += std::to_string(i);
            text += " : ";
            appendPoint(text, nb.getCoord(i), ' ');
            text += '\n';
        }
    }
    writeText(outputPath(root, "node_coords_t" + std::to_string(time) + ".txt"), text);
}

void writeGraph(const std::string& root, const Graph& wgFinal, const Graph& nb, int time) {
    writeAdjacency(root, wgFinal, time);
    writeNodeCoords(root, nb, time);
}

void copyFile(const std::string& root, const std::string& filename) {
    const std::string inputPath = root + "/input/" + filename;
    std::ifstream in(inputPath);
    if (!in) {
        ERROR("Unable to open file: %%s", inputPath);
        return;
    }
    OutputFile out(outputPath(root, filename));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        out.stream() << line << '\n';
    }
    out.commit();
}
