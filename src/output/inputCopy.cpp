#include "output/inputCopy.h"

#include "core/systemError.h"
#include "output/outputFile.h"

#include <fstream>
#include <string>

std::optional<std::string> copyInputFile(const RunContext& run, std::string_view from,
                                         std::string_view to) {
    std::ifstream in(run.inputPath(from), std::ios::binary);
    if (!in) {
        return lastSystemReason();
    }
    OutputFile out(run.outputPath(to), run.writes);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        out.stream() << line << '\n';
    }
    out.commit();
    return std::nullopt;
}
