#include "IO/writer.h"

#include "IO/numberFormat.h"

#include <fstream>

namespace {

// Replaces `path` by `text`; a file that cannot be created is skipped silently.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file) {
        return;
    }
    file << text;
    file.close();
}

} // namespace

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
    writeText(root + "/output/graph_t" + std::to_string(time) + "_adj_list.txt", text);
}

void writeNodeCoords(const std::string& root, const Graph& nb, int time) {
    std::string text;
    if (nb.getCoords() != nullptr) {
        for (int i = 0; i < nb.getSize(); ++i) {
            const float* p = nb.getCoord(i);
            text += std::to_string(i);
            text += " : ";
            appendNumber(text, p[0]);
            text += ' ';
            appendNumber(text, p[1]);
            text += ' ';
            appendNumber(text, p[2]);
            text += '\n';
        }
    }
    writeText(root + "/output/node_coords_t" + std::to_string(time) + ".txt", text);
}

void writeGraph(const std::string& root, const Graph& wgFinal, const Graph& nb, int time) {
    writeAdjacency(root, wgFinal, time);
    writeNodeCoords(root, nb, time);
}
