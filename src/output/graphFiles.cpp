#include "output/graphFiles.h"

#include "core/numberFormat.h"
#include "output/outputFile.h"

#include <string>

void writeGraphFiles(const RunContext& run, int t, const Graph& activation,
                     const Graph& neighbours) {
    std::string adjacency;
    for (int i = 0; i < activation.getSize(); ++i) {
        adjacency += std::to_string(i);
        adjacency += " :";
        for (int j : activation.outEdges(i)) {
            adjacency += ' ';
            adjacency += std::to_string(j);
        }
        adjacency += '\n';
    }
    writeWholeFile(run.outputPath(case_files::adjacencyFile(t)), adjacency, run.writes);

    std::string coords;
    if (neighbours.getCoords() != nullptr) {
        for (int i = 0; i < neighbours.getSize(); ++i) {
            coords += std::to_string(i);
            coords += " : ";
            appendPoint(coords, neighbours.getCoord(i), ' ');
            coords += '\n';
        }
    }
    writeWholeFile(run.outputPath(case_files::nodeCoordsFile(t)), coords, run.writes);
}
