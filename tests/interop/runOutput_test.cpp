#include "core/error.h"
#include "core/platform/sha256.h"
#include "interop/runOutput.h"
#include "output/runRecord.h"
#include "support/testSupport.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedLog;
using testing_support::readFile;
using testing_support::TempDir;

// The output folder of a single map of 3 points: its point file, one loop through the three, one
// focal arrow from point 0 to point 1, and a summary that counts that loop.
class OutputFolder {
public:
    OutputFolder() {
        write("LAT_p3.txt", "0 : 10 0 0 12.5\n1 : 0 10 0 40\n2 : 10 10 0 75\n");
        write("result_loops_t0.csv", "14.8,3.33,0,3,0.1,0.05,30,0,0,1,0.5,2,1\n");
        write("result_focal_t0.csv", "10,0,0,1,0,0,0,0,0,1,0\n");
        write("summary.json",
              R"({"schema": 2, "times": [{"time": 0, "loop_count": 1, "loops": [{}]}]})"
              "\n");
    }

    std::string folder() const { return (dir_.path() / "output").string(); }
    std::string path(const std::string& name) const { return (fs::path(folder()) / name).string(); }
    void write(const std::string& name, const std::string& text) const {
        dir_.write("output/" + name, text);
    }
    void edit(const std::string& name, const std::string& from, const std::string& to) const {
        std::string text = readFile(path(name));
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " is not in " << name;
        write(name, text.replace(at, from.size(), to));
    }

    // The record of a complete run that wrote every file now in the folder, as this version
    // writes it (with their SHA-256) or as an earlier one did (size and lines only).
    void record(bool withSha256 = true) const {
        RunRecord r;
        r.program = "kavro-engine";
        r.version = "0.1.0";
        r.started = started;
        r.finished = started;
        r.status = "complete";
        for (const auto& entry : fs::directory_iterator(folder())) {
            const std::string text = readFile(entry.path());
            r.files.push_back(
                {entry.path().filename().string(), text.size(),
                 static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))});
        }
        std::sort(r.files.begin(), r.files.end(),
                  [](const WrittenFile& a, const WrittenFile& b) { return a.path < b.path; });
        const CapturedLog captured;
        ASSERT_TRUE(writeRunRecord(folder(), r, captured.log())) << captured.text();
        if (!withSha256) {
            nlohmann::ordered_json json =
                nlohmann::ordered_json::parse(readFile(path(RunRecord::fileName)));
            for (auto& file : json["files"]) {
                ASSERT_EQ(file.erase("sha256"), 1u);
            }
            write(RunRecord::fileName, json.dump(2) + "\n");
        }
    }

    static constexpr const char* started = "2026-12-25T03:40:00Z";

private:
    TempDir dir_;
};

// The message of the RunError that `read` stops with, or "" when it does not stop.
std::string refusal(const std::function<void()>& read) {
    try {
        read();
    } catch (const RunError& e) {
        EXPECT_EQ(e.status(), exitData);
        return e.what();
    }
    return "";
}

// Edits that keep a file's size and its line count.
struct SameSizeEdit {
    const char* name;
    const char* file;
    const char* from;
    const char* to;
};
const SameSizeEdit sameSizeEdits[] = {
    {"a loop centre 14.8 mm moved to 94.8 mm", "result_loops_t0.csv", "14.8", "94.8"},
    {"a count in the summary", "summary.json", "\"loop_count\": 1", "\"loop_count\": 7"},
    {"two lines of the point file swapped", "LAT_p3.txt", "0 : 10 0 0 12.5\n1 : 0 10 0 40\n",
     "1 : 0 10 0 40\n0 : 10 0 0 12.5\n"},
};

TEST(RunOutput, aFileChangedAfterTheRunWithItsSizeAndLinesKeptIsRefusedByItsSha256) {
    for (const SameSizeEdit& k : sameSizeEdits) {
        SCOPED_TRACE(k.name);
        const OutputFolder f;
        f.record();
        f.edit(k.file, k.from, k.to);
        const CapturedLog captured;
        const RunOutput files(f.folder(), captured.log());
        EXPECT_EQ(refusal([&] { files.path(k.file); }),
                  f.path(k.file) +
                      " was changed after the run: its SHA-256 differs from the run record " +
                      f.path(RunRecord::fileName));
        // The files that were not changed are read.
        for (const std::string& name : files.names()) {
            if (name != k.file) {
                EXPECT_EQ(files.path(name), f.path(name));
            }
        }
    }
}

// A record of an earlier version gives no SHA-256: its files are checked by size and lines.
TEST(RunOutput, aRecordWithoutSha256ChecksSizeAndLinesOnly) {
    for (const SameSizeEdit& k : sameSizeEdits) {
        SCOPED_TRACE(k.name);
        const OutputFolder f;
        f.record(false);
        f.edit(k.file, k.from, k.to);
        const CapturedLog captured;
        const RunOutput files(f.folder(), captured.log());
        EXPECT_EQ(files.path(k.file), f.path(k.file));
    }
    const OutputFolder f;
    f.record(false);
    f.edit("result_loops_t0.csv", "14.8", "114.8");
    const CapturedLog captured;
    const RunOutput files(f.folder(), captured.log());
    EXPECT_EQ(refusal([&] { files.path("result_loops_t0.csv"); }),
              f.path("result_loops_t0.csv") + " has 41 bytes and 1 line where the run record " +
                  f.path(RunRecord::fileName) +
                  " gives 40 bytes and 1 line: it was changed after the run");
}

TEST(RunOutput, withoutARecordFilesThatDisagreeAreRefused) {
    const std::string differentRuns =
        ". They are of different runs, and without the run record (output/run.json) the files "
        "of the last one cannot be told apart: copy run.json with them, or empty the output "
        "folder and run the engine again";
    struct Case {
        const char* name;
        std::function<void(const OutputFolder&)> change;
        // The files that disagree (names in the output folder) and how; none: they agree.
        const char* file;
        const char* other;
        const char* how;
    };
    const std::vector<Case> cases = {
        {"files of one run", [](const OutputFolder&) {}, nullptr, nullptr, nullptr},
        {"a display file of another point count",
         [](const OutputFolder& f) { f.write("front_t0_p4.csv", ""); }, "front_t0_p4.csv",
         "LAT_p3.txt", "their point counts are 4 and 3"},
        {"a loop through a point the point file does not have",
         [](const OutputFolder& f) {
             f.write("result_loops_t0.csv", "14.8,3.33,0,3,0.1,0.05,30,0,0,1,0.5,2,1\n"
                                            "5,5,0,1,0.1,0.05,20,2,0,3,0.5\n");
             f.edit("summary.json", "\"loop_count\": 1, \"loops\": [{}]",
                    "\"loop_count\": 2, \"loops\": [{}, {}]");
         },
         "result_loops_t0.csv", "LAT_p3.txt",
         "its line 2 indexes point 3, which is not among the 3 points"},
        {"a focal arrow to a point the point file does not have",
         [](const OutputFolder& f) { f.write("result_focal_t0.csv", "10,0,0,1,0,0,0,0,0,7,0\n"); },
         "result_focal_t0.csv", "LAT_p3.txt",
         "its line 1 indexes point 7, which is not among the 3 points"},
        {"a summary that counts other loops",
         [](const OutputFolder& f) {
             f.edit("summary.json", "\"loop_count\": 1", "\"loop_count\": 2");
         },
         "summary.json", "result_loops_t0.csv", "it holds 2 loops at time 0, and the loop file 1"},
        {"a summary that lists other loops",
         [](const OutputFolder& f) { f.edit("summary.json", "\"loops\": [{}]", "\"loops\": []"); },
         "summary.json", "result_loops_t0.csv", "it holds 0 loops at time 0, and the loop file 1"},
        {"a loop file of a time the summary does not hold",
         [](const OutputFolder& f) { f.write("result_loops_t100.csv", ""); },
         "result_loops_t100.csv", "summary.json", "the summary holds no time 100"},
        // Not the summary of this version: its reader says what is wrong with it.
        {"a summary that is not JSON", [](const OutputFolder& f) { f.write("summary.json", "{"); },
         nullptr, nullptr, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const OutputFolder f;
        k.change(f);
        const CapturedLog captured;
        const std::string message = refusal([&] { RunOutput(f.folder(), captured.log()); });
        EXPECT_EQ(captured.text(), "[WARNING] " + f.folder() +
                                       " has no run record (output/run.json): every result file "
                                       "in it is taken as one run, and files that disagree with "
                                       "each other are refused\n");
        if (k.file == nullptr) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_EQ(message, f.path(k.file) + " disagrees with " + f.path(k.other) + ": " +
                                   k.how + differentRuns);
        }
    }
}

// The engine records the SHA-256 of every file it writes, and an edit that keeps a result file's
// size and lines (the loop centre of the bundled reentry from 14.8 to 94.8 mm, the top source's
// kind in the summary) is refused when the folder is read.
TEST(RunOutput, theEnginesRecordCatchesAnEditThatKeepsSizeAndLines) {
    const TempDir dir;
    const fs::path example = fs::path(KAVRO_SOURCE_DIR) / "examples" / "reentry";
    fs::copy(example / "input", dir.path() / "input", fs::copy_options::recursive);
    fs::create_directories(dir.path() / "output");
    std::vector<std::string> options;
    std::istringstream command(readFile(example / "command.txt"));
    for (std::string line; std::getline(command, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        options.push_back(line);
    }
    options.insert(options.end(), {"--root", dir.path().string()});
    const testing_support::RunResult run = testing_support::runEngine(options);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const std::string output = (dir.path() / "output").string();
    const std::optional<RunRecord> record = readRunRecord(output);
    ASSERT_TRUE(record.has_value());
    ASSERT_FALSE(record->files.empty());
    for (const WrittenFile& file : record->files) {
        SCOPED_TRACE(file.path);
        ASSERT_TRUE(record->sha256.contains(file.path));
        EXPECT_EQ(record->sha256.at(file.path),
                  platform::sha256Hex(readFile(fs::path(output) / file.path)));
    }

    const struct {
        const char* file;
        const char* from;
        const char* to;
    } edits[] = {{"result_loops_t0.csv", "14.8448,", "94.8448,"},
                 {"summary.json", "\"kind\": \"circuit\",", "\"kind\": \"focal\",  "}};
    for (const auto& e : edits) {
        SCOPED_TRACE(e.file);
        const std::string path = (fs::path(output) / e.file).string();
        const std::string before = readFile(path);
        std::string after = before;
        const std::size_t at = after.find(e.from);
        ASSERT_NE(at, std::string::npos);
        after.replace(at, std::string(e.from).size(), e.to);
        ASSERT_EQ(after.size(), before.size());
        dir.write("output/" + std::string(e.file), after);
        const CapturedLog captured;
        const RunOutput files(output, captured.log());
        EXPECT_EQ(refusal([&] { files.path(e.file); }),
                  path + " was changed after the run: its SHA-256 differs from the run record " +
                      (fs::path(output) / RunRecord::fileName).string());
        dir.write("output/" + std::string(e.file), before);
        EXPECT_EQ(files.path(e.file), path);
    }
}

} // namespace
