#include "core/caseFiles.h"
#include "support/testSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The benchmark's four kinds of case, scaled down to run in seconds: the files and the console
// lines of a run are the same for 1, 2 and 8 threads.

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::runEngine;
using testing_support::RunResult;
using testing_support::runTool;
using testing_support::TempDir;

struct Shape {
    const char* name;
    std::vector<std::string> generator;
    // Options added to the case's own.
    std::vector<std::string> extra;
    bool series;
};

// Output file name -> content.
using Snapshot = std::map<std::string, std::string>;

Snapshot takeOutput(const fs::path& output) {
    Snapshot files;
    for (const auto& entry : fs::directory_iterator(output)) {
        const std::string name = entry.path().filename().string();
        // The summary names the same folder and command line in every run of a shape.
        if (!testing_support::isRunBookkeeping(name) || name == case_files::summaryFile) {
            files[name] = readFile(entry.path());
        }
        fs::remove(entry.path());
    }
    return files;
}

// The console lines without the run time; for a time series, whose windows log side by side,
// sorted.
std::vector<std::string> consoleLines(const std::string& out, bool series) {
    std::vector<std::string> lines;
    for (const std::string& line : testing_support::consoleLines(out)) {
        if (line.find("Calculation done in") == std::string::npos) {
            lines.push_back(line);
        }
    }
    if (series) {
        std::sort(lines.begin(), lines.end());
    }
    return lines;
}

bool anyLine(const Snapshot& files, const std::string& prefix) {
    return std::any_of(files.begin(), files.end(), [&](const auto& file) {
        return file.first.starts_with(prefix) && !file.second.empty();
    });
}

} // namespace

TEST(ThreadCount, benchmarkShapesGiveTheSameBytesForOneTwoAndEightThreads) {
    const std::vector<Shape> shapes = {
        // Single maps with the full loop and focal sweeps, the graph files of the last distance
        // steps written as the sweep goes.
        {"small reentry", {"--points", "300", "--spacing", "2.2", "--seed", "31"}, {}, false},
        {"focal",
         {"--pattern", "focal", "--points", "600", "--spacing", "2", "--seed", "32"},
         {"--graph", "1"},
         false},
        {"dense reentry", {"--points", "1500", "--spacing", "1.6", "--seed", "33"}, {}, false},
        // A time series with the display fields of every window.
        {"series",
         {"--series", "1", "--points", "300", "--spacing", "2", "--cycles", "4", "--seed", "34"},
         {},
         true},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        TempDir dir;
        std::vector<std::string> args = {"--out", dir.path().string()};
        args.insert(args.end(), shape.generator.begin(), shape.generator.end());
        const RunResult generated = runTool("generate_case", args);
        ASSERT_EQ(generated.status, 0) << generated.err;
        std::vector<std::string> options;
        std::istringstream command(readFile(dir.path() / "command.txt"));
        for (std::string line; std::getline(command, line);) {
            options.push_back(line);
        }
        options.insert(options.end(), shape.extra.begin(), shape.extra.end());
        options.insert(options.end(), {"--root", dir.path().string()});

        Snapshot first;
        std::vector<std::string> firstConsole;
        for (const char* threads : {"1", "2", "8"}) {
            SCOPED_TRACE(std::string("threads ") + threads);
            const RunResult run = runEngine(options, {std::string("OMP_NUM_THREADS=") + threads});
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            const Snapshot files = takeOutput(dir.path() / "output");
            const std::vector<std::string> console = consoleLines(run.out, shape.series);
            if (firstConsole.empty()) {
                // Something to compare: the run found sources.
                ASSERT_TRUE(anyLine(files, "result_loops_t") || anyLine(files, "result_focal_t"));
                first = files;
                firstConsole = console;
                continue;
            }
            ASSERT_EQ(files.size(), first.size());
            for (const auto& [name, content] : first) {
                const auto found = files.find(name);
                ASSERT_NE(found, files.end()) << name;
                EXPECT_TRUE(found->second == content) << name << " differs";
            }
            EXPECT_EQ(console, firstConsole);
        }
    }
}
