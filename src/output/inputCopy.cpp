#include "output/inputCopy.h"

#include "core/systemError.h"
#include "output/outputFile.h"

#include <fstream>
#include <string>

void copyInputFile(const RunContext& run, std::string_view name) {
    const std::string inputPath = run.inputPath(name);
    std::ifstream in(inputPath);
    if (!in) {
        run.log.error("Unable to open file: %%s (%%s)", inputPath, lastSystemReason());
        return;
    }
    OutputFile out(run.outputPath(name), run.writes);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        out.stream() << line << '\n';
    }
    out.commit();
}
