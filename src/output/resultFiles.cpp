#include "output/resultFiles.h"

#include "core/numberFormat.h"
#include "output/outputFile.h"

#include <algorithm>

namespace {

constexpr int maxLoopLines = 100;

void appendFocalLine(std::string& text, const float* point, int key, int partner) {
    appendPoint(text, point, ',');
    text += ",1,0,0,0,";
    text += std::to_string(key);
    text += ",0,";
    text += std::to_string(partner);
    text += ",0\n";
}

} // namespace

std::string loopLine(const Loop& loop) {
    std::string text;
    for (float c : loop.getCore()) {
        appendNumber(text, c);
        text += ',';
    }
    text += std::to_string(loop.getAmount());
    text += ',';
    appendNumber(text, loop.getVariance());
    text += ',';
    appendNumber(text, loop.getIntervar());
    text += ',';
    appendNumber(text, loop.getLength());
    const auto nodes = loop.cycle();
    const auto nodePhases = loop.phases();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        text += ',';
        text += std::to_string(nodes[i]);
        text += ',';
        appendNumber(text, nodePhases[i]);
    }
    return text;
}

void writeResultLoops(const RunContext& run, int t, std::span<const Loop> loops) {
    std::string text;
    int written = 0;
    for (const Loop& loop : loops) {
        if (isEndOfLoops(loop) || written == maxLoopLines) {
            break;
        }
        text += loopLine(loop);
        text += '\n';
        ++written;
    }
    writeWholeFile(run.outputPath(case_files::resultLoops(t)), text, run.writes);
}

void writeResultFocal(const RunContext& run, int t, const Array2D<float>& points, int count,
                      const FocalArrows& focals) {
    std::string text;
    const int rows = std::min(count, focals.size());
    for (int key = 0; key < rows; ++key) {
        for (int partner : focals.row(key)) {
            if (partner < count) {
                appendFocalLine(text, points[key], key, partner);
            }
        }
    }
    writeWholeFile(run.outputPath(case_files::resultFocal(t)), text, run.writes);
}
