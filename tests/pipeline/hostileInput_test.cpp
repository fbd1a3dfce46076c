// The engine executable against the inputs clinical data really arrives in: damaged, edited,
// truncated or simply wrong files, odd option values and odd folders. Every case checks the exit
// status, the message, that nothing appeared or changed outside root + "/output/", and what the
// output folder holds.
#include "support/testSupport.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::runProgram;
using testing_support::RunResult;
using testing_support::runTool;
using testing_support::TempDir;

// Every file under `folder` but those under `skipped`, with its content.
using Files = std::map<std::string, std::string>;

Files filesUnder(const fs::path& folder, const fs::path& skipped = {}) {
    Files files;
    if (!fs::is_directory(folder)) {
        return files;
    }
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
        if (it->path() == skipped) {
            it.disable_recursion_pending();
        } else if (it->is_regular_file()) {
            files[fs::relative(it->path(), folder).string()] = readFile(it->path());
        } else if (it->is_directory()) {
            files[fs::relative(it->path(), folder).string() + "/"] = "";
        }
    }
    return files;
}

// The files of an output folder without the run's own bookkeeping.
Files resultsIn(Files files) {
    std::erase_if(files,
                  [](const auto& entry) { return testing_support::isRunBookkeeping(entry.first); });
    return files;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

std::vector<std::string> commandOf(const fs::path& caseFolder) {
    return splitLines(readFile(caseFolder / "command.txt"));
}

// One generated single map (120 points) and one time series with fronts (200 points), and
// what the engine makes of them untouched.
struct Fixture {
    TempDir dir;
    fs::path single = dir.path() / "single";
    fs::path series = dir.path() / "series";
    std::vector<std::string> singleOptions;
    std::vector<std::string> seriesOptions;
    Files singleOutput;
    Files seriesOutput;
};

enum class Kind { Single, Series };

// What a run may leave in the output folder.
enum class Output {
    None,       // nothing: the run stopped before writing
    Same,       // exactly what the untouched inputs give
    SameButMap, // the same but the copy of the series file, which keeps the file as it is
    Some,       // result files, whatever their content
};

// The names of the files that only one of `a` and `b` holds or whose contents differ.
std::vector<std::string> differences(const Files& a, const Files& b) {
    std::vector<std::string> names;
    for (const auto& [name, content] : a) {
        const auto other = b.find(name);
        if (other == b.end() || other->second != content) {
            names.push_back(name);
        }
    }
    for (const auto& [name, content] : b) {
        if (a.find(name) == a.end()) {
            names.push_back(name);
        }
    }
    return names;
}

// One case's own root: a copy of the generated inputs, the options, and ways to spoil both.
class CaseRoot {
public:
    CaseRoot(const Fixture& f, const TempDir& dir, Kind kind, const std::string& rootName)
        : root_(dir.path() / rootName), kind_(kind) {
        fs::create_directories(root_ / "output");
        fs::copy(kind == Kind::Single ? f.single / "input" : f.series / "input", root_ / "input");
        options_ = kind == Kind::Single ? f.singleOptions : f.seriesOptions;
    }

    const fs::path& root() const { return root_; }
    const std::vector<std::string>& options() const { return options_; }
    // The map or series file and the mesh file of the untouched case.
    std::string map() const { return kind_ == Kind::Single ? "map.txt" : "LAT_p200.txt"; }
    std::string mesh() const {
        return kind_ == Kind::Single ? "LAT_mesh_p120.txt" : "LAT_mesh_p200.txt";
    }

    fs::path input(const std::string& name) const { return root_ / "input" / name; }
    std::vector<std::string> lines(const std::string& name) const {
        return splitLines(readFile(input(name)));
    }
    void write(const std::string& name, const std::string& text) const {
        std::FILE* file = std::fopen(input(name).string().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    // Rewrites every line of `name` through `edit(index, line)`, which returns the new text of
    // the line with its line end.
    void edit(const std::string& name,
              const std::function<std::string(int, const std::string&)>& change) const {
        std::string text;
        const std::vector<std::string> old = lines(name);
        for (std::size_t i = 0; i < old.size(); ++i) {
            text += change(static_cast<int>(i), old[i]);
        }
        write(name, text);
    }
    void add(const std::vector<std::string>& more) {
        options_.insert(options_.end(), more.begin(), more.end());
    }

private:
    fs::path root_;
    Kind kind_;
    std::vector<std::string> options_;
};

RunResult runCase(const CaseRoot& c, [[maybe_unused]] bool withoutFilePrivileges) {
    std::vector<std::string> args = c.options();
    args.insert(args.end(), {"--root", c.root().string()});
#ifndef _WIN32
    if (withoutFilePrivileges && ::geteuid() == 0) {
        // Root writes into a read-only folder anyway; without these capabilities it cannot.
        args.insert(args.begin(),
                    {"--bounding-set", "-dac_override,-dac_read_search", KAVRO_ENGINE_PATH});
        return runProgram("/usr/bin/setpriv", args, {}, std::chrono::seconds{300});
    }
#endif
    return runProgram(KAVRO_ENGINE_PATH, args, {}, std::chrono::seconds{300});
}

const Fixture& fixture() {
    static const Fixture* shared = [] {
        static Fixture f;
        const RunResult single = runTool("generate_case", {"--out", f.single.string(), "--points",
                                                           "120", "--spacing", "5", "--seed", "2"});
        const RunResult series =
            runTool("generate_case", {"--out", f.series.string(), "--points", "200", "--spacing",
                                      "5", "--series", "1", "--seed", "2"});
        EXPECT_EQ(single.status, 0) << single.err;
        EXPECT_EQ(series.status, 0) << series.err;
        f.singleOptions = commandOf(f.single);
        f.singleOptions.insert(f.singleOptions.end(), {"--quick", "1", "--shift", "0"});
        f.seriesOptions = commandOf(f.series);
        f.seriesOptions.insert(f.seriesOptions.end(), {"--end", "220"});
        for (const Kind kind : {Kind::Single, Kind::Series}) {
            TempDir clean;
            const CaseRoot c(f, clean, kind, "root");
            const RunResult run = runCase(c, false);
            EXPECT_EQ(run.status, 0) << run.out;
            (kind == Kind::Single ? f.singleOutput : f.seriesOutput) =
                resultsIn(filesUnder(c.root() / "output"));
        }
        return &f;
    }();
    return *shared;
}

// Each number of a line as the exact hexadecimal form of the float the reader makes of it.
std::string inHexadecimal(const std::string& line) {
    const std::size_t label = line.find(" : ");
    std::istringstream tokens(line.substr(label + 3));
    std::string result = line.substr(0, label + 3);
    for (std::string token; tokens >> token;) {
        char hex[64];
        std::snprintf(hex, sizeof hex, "%a",
                      static_cast<double>(std::strtof(token.c_str(), nullptr)));
        if (result.size() > label + 3) {
            result += ' ';
        }
        result += hex;
    }
    return result;
}

// `line` with its activation time (the fourth number) replaced.
std::string withTime(const std::string& line, const std::string& time) {
    std::istringstream in(line);
    std::string label, colon, x, y, z;
    in >> label >> colon >> x >> y >> z;
    return label + " : " + x + " " + y + " " + z + " " + time;
}

std::string junkLines(int count) {
    std::mt19937 random(5);
    std::string text;
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < 100; ++k) {
            const auto byte = static_cast<char>(random() % 255 + 1);
            text.push_back(byte == '\n' ? '\x01' : byte);
        }
        text.push_back('\n');
    }
    return text;
}

// The window starts of the result files a time-series run left.
std::vector<int> windowStarts(const CaseRoot& c) {
    std::vector<int> starts;
    const std::regex name(R"(result_loops_t(-?\d+)\.csv)");
    for (const auto& entry : fs::directory_iterator(c.root() / "output")) {
        std::smatch match;
        const std::string file = entry.path().filename().string();
        if (std::regex_match(file, match, name)) {
            starts.push_back(std::stoi(match[1]));
        }
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

struct Hostile {
    const char* name;
    Kind kind;
    std::function<void(CaseRoot&)> spoil;
    int status;
    // Texts that the console output holds, ROOT standing for the root folder.
    std::vector<std::string> messages;
    Output output;
    std::function<void(const CaseRoot&, const RunResult&)> verify = {};
    const char* rootName = "root";
    bool withoutFilePrivileges = false;
};

std::string atRoot(std::string text, const CaseRoot& c) {
    for (std::size_t at = text.find("ROOT"); at != std::string::npos; at = text.find("ROOT")) {
        text.replace(at, 4, c.root().string());
    }
    return text;
}

const std::vector<Hostile>& hostileCases() {
    using K = Kind;
    using O = Output;
    const auto remove = [](const std::string& which) {
        return [which](CaseRoot& c) { fs::remove(c.input(which == "map" ? c.map() : c.mesh())); };
    };
    const auto firstLines = [](int count) {
        return [count](CaseRoot& c) {
            c.edit(c.map(), [count](int i, const std::string& l) {
                return i < count ? l + "\n" : std::string();
            });
        };
    };
    const auto timeOfLine = [](int index, std::string time) {
        return [index, time](CaseRoot& c) {
            c.edit(c.map(), [&](int i, const std::string& l) {
                return (i == index ? withTime(l, time) : l) + "\n";
            });
        };
    };
    const auto option = [](std::vector<std::string> more) {
        return [more](CaseRoot& c) { c.add(more); };
    };
#ifndef _WIN32
    // The map ("map"), the mesh ("mesh") or another input file replaced by a named pipe that
    // nobody writes to.
    const auto namedPipeAs = [](std::string which) {
        return [which](CaseRoot& c) {
            const fs::path file = c.input(which == "map"    ? c.map()
                                          : which == "mesh" ? c.mesh()
                                                            : which);
            fs::remove(file);
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << file;
        };
    };
#endif
    const std::string mapMissing =
        "[ERROR] Unable to open file: ROOT/input/map.txt (No such file or directory)\n";
    const std::string noMapPoint =
        "[ERROR] No point could be read from the map file ROOT/input/map.txt\n";
    const std::string aopBelowOne =
        "[ERROR] Option --aop is missing or below 1: give the amount of points of the map\n";
    const std::string periodBelowOne = "[ERROR] Option --period is below 1";
    const std::string stepBelowOne = "[ERROR] Option --step is missing or below 1";
    const std::string noOutputFolder =
        "[ERROR] Output folder is missing or not writable: ROOT/output/\n";

    static const std::vector<Hostile> cases = {
        // Missing, empty and truncated files.
        {"missing map", K::Single, remove("map"), 2, {mapMissing, noMapPoint}, O::None},
        {"missing mesh",
         K::Single,
         remove("mesh"),
         2,
         {"[ERROR] Unable to open file: ROOT/input/LAT_mesh_p120.txt (No such file or directory)\n",
          "[ERROR] No point could be read from the mesh file ROOT/input/LAT_mesh_p120.txt"
          ": the mesh of a map of --aop 120 points is the file LAT_mesh_p120.txt in the input "
          "folder of the case\n"},
         O::None},
        {"missing series",
         K::Series,
         remove("map"),
         2,
         {"[ERROR] No point could be read from the series file ROOT/input/LAT_p200.txt\n"},
         O::None},
        {"missing series mesh",
         K::Series,
         remove("mesh"),
         2,
         {"[ERROR] No point could be read from the mesh file ROOT/input/LAT_mesh_p200.txt"
          ": the mesh of a map of --aop 200 points is the file LAT_mesh_p200.txt in the input "
          "folder of the case\n"},
         O::None},
        {"empty map",
         K::Single,
         [](CaseRoot& c) { c.write(c.map(), ""); },
         2,
         {noMapPoint},
         O::None},
        {"map of one line feed",
         K::Single,
         [](CaseRoot& c) { c.write(c.map(), "\n"); },
         2,
         {"[ERROR] The map file ROOT/input/map.txt holds 1 line, fewer than the 120 points of "
          "--aop\n"},
         O::None},
        {"map shorter than --aop",
         K::Single,
         firstLines(40),
         2,
         {"[ERROR] The map file ROOT/input/map.txt holds 40 lines, fewer than the 120 points of "
          "--aop\n"},
         O::None},
        {"series shorter than --aop",
         K::Series,
         firstLines(40),
         2,
         {"[ERROR] The series file ROOT/input/LAT_p200.txt holds 40 lines, fewer than the 200 "
          "points of --aop\n"},
         O::None},
        {"--aop far beyond the file",
         K::Series,
         option({"--aop", "2000000000"}),
         2,
         {"[ERROR] The series file ROOT/input/LAT_p200.txt holds 200 lines, fewer than the "
          "2000000000 points of --aop\n"},
         O::None},
        {"map longer than --aop",
         K::Single,
         [](CaseRoot& c) {
             c.write(c.map(), readFile(c.input(c.map())) + readFile(c.input(c.map())));
         },
         0,
         {"[WARNING] File ROOT/input/map.txt holds 240 lines; only the first 120 are read\n"},
         O::Same},
        // Edited by hand or exported elsewhere: what the line grammar allows gives the same
        // results, what it does not stops the run naming file, line and token.
        {"CR LF line ends",
         K::Single,
         [](CaseRoot& c) {
             for (const std::string& name : {c.map(), c.mesh()}) {
                 c.edit(name, [](int, const std::string& l) { return l + "\r\n"; });
             }
         },
         0,
         {},
         O::Same},
        {"CR LF line ends in a series",
         K::Series,
         [](CaseRoot& c) {
             for (const std::string& name : {c.map(), c.mesh()}) {
                 c.edit(name, [](int, const std::string& l) { return l + "\r\n"; });
             }
         },
         0,
         {},
         O::Same},
        {"labels with blanks",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int i, const std::string& l) {
                 return "point " + std::to_string(i) + " of the map" + l.substr(l.find(" : ")) +
                        "\n";
             });
         },
         0,
         {},
         O::Same},
        {"trailing blanks",
         K::Single,
         [](CaseRoot& c) { c.edit(c.map(), [](int, const std::string& l) { return l + "  \n"; }); },
         0,
         {},
         O::Same},
        {"trailing blanks in a series",
         K::Series,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int, const std::string& l) { return l + " \t \n"; });
         },
         0,
         {},
         O::SameButMap},
        {"numbers in hexadecimal",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int, const std::string& l) { return inHexadecimal(l) + "\n"; });
         },
         0,
         {},
         O::Same},
        {"a 1 MB line",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int i, const std::string& l) {
                 return l + (i == 3 ? " " + std::string(1 << 20, '7') : "") + "\n";
             });
         },
         0,
         {},
         O::Same},
        {"a 1 MB series line",
         K::Series,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int i, const std::string& l) {
                 std::string more;
                 for (int k = 0; i == 3 && more.size() < (1u << 20); ++k) {
                     more += " 9" + std::to_string(k % 10);
                 }
                 return l + more + "\n";
             });
         },
         0,
         {"[WARNING] File ROOT/input/LAT_p200.txt: more than 99 activation times on 1 line; the "
          "later times are dropped\n"},
         O::Some},
        {"more than 100 times on series lines",
         K::Series,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int i, const std::string& l) {
                 std::string more;
                 for (int k = 1; i % 50 == 0 && k <= 110; ++k) {
                     more += ' ';
                     more += std::to_string(1000 + 200 * k);
                 }
                 return l + more + "\n";
             });
         },
         0,
         {"[WARNING] File ROOT/input/LAT_p200.txt: more than 99 activation times on 4 lines; "
          "the later times are dropped\n"},
         O::Some},
        {"lines with fewer than four numbers",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.map(),
                    [](int, const std::string& l) { return l.substr(0, l.rfind(' ')) + "\n"; });
         },
         0,
         {"[WARNING] File ROOT/input/map.txt: fewer than four numbers on 120 lines (the first is "
          "line 1); the last number of such a line is read again for the missing ones\n"},
         O::Some},
        {"a blank line in the middle",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.map(),
                    [](int i, const std::string& l) { return l + (i == 59 ? "\n\n" : "\n"); });
         },
         2,
         {"[ERROR] Invalid number '' in file ROOT/input/map.txt, line 61\n"},
         O::None},
        // Separators and number forms of other programs: runs of spaces and tabs separate like
        // one space; anything but a whole number, and a coordinate that is not finite, stops
        // the run at the line where it stands.
        {"doubled blanks",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int, const std::string& l) {
                 return std::regex_replace(l, std::regex(" "), "  ") + "\n";
             });
         },
         0,
         {},
         O::Same},
        {"tabs for blanks",
         K::Single,
         [](CaseRoot& c) {
             for (const std::string& name : {c.map(), c.mesh()}) {
                 c.edit(name, [](int, const std::string& l) {
                     return std::regex_replace(l, std::regex(" "), "\t") + "\n";
                 });
             }
         },
         0,
         {},
         O::Same},
        {"runs of tabs and blanks in a series",
         K::Series,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int i, const std::string& l) {
                 return std::regex_replace(l, std::regex(" "), i % 2 == 0 ? "\t " : " \t\t") + "\n";
             });
         },
         0,
         {},
         O::SameButMap},
        {"a decimal comma",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int, const std::string& l) {
                 return std::regex_replace(l, std::regex("\\."), ",") + "\n";
             });
         },
         2,
         {"' in file ROOT/input/map.txt, line 1\n"},
         O::None,
         [](const CaseRoot& c, const RunResult& run) {
             // The first coordinate of the first line, e.g. '29,173'.
             const std::string line = c.lines(c.map())[0];
             const std::size_t x = line.find(" : ") + 3;
             const std::string token = line.substr(x, line.find(' ', x) - x);
             ASSERT_NE(token.find(','), std::string::npos);
             EXPECT_NE(run.out.find("[ERROR] Invalid number '" + token + "' in file "),
                       std::string::npos)
                 << run.out;
         }},
        {"comma-separated values",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int, const std::string& l) {
                 return std::regex_replace(l, std::regex(" : | "), ",") + "\n";
             });
         },
         2,
         {"' in file ROOT/input/map.txt, line 1\n"},
         O::None,
         [](const CaseRoot& c, const RunResult& run) {
             // The line without " : " loses its label "0,"; the rest is one token.
             const std::string line = c.lines(c.map())[0];
             ASSERT_EQ(line.substr(0, 2), "0,");
             const std::string token = line.substr(2);
             const std::string shown = token.size() > 40 ? token.substr(0, 40) + "..." : token;
             EXPECT_NE(run.out.find("[ERROR] Invalid number '" + shown + "' in"), std::string::npos)
                 << run.out;
         }},
        // A line without a label: its first two characters would be cut off as one, and of a
        // line of plain numbers that leaves a wrong but valid x ("29.173" read as ".173").
        {"lines of plain numbers",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.map(),
                    [](int, const std::string& l) { return l.substr(l.find(" : ") + 3) + "\n"; });
         },
         2,
         {"[ERROR] Missing label in file ROOT/input/map.txt, line 1: expected the form "
          "\"k : x y z t\", but the line starts with the number '"},
         O::None,
         [](const CaseRoot& c, const RunResult& run) {
             const std::string line = c.lines(c.map())[0];
             EXPECT_NE(
                 run.out.find("starts with the number '" + line.substr(0, line.find(' ')) + "'\n"),
                 std::string::npos)
                 << run.out;
         }},
        {"series lines of plain numbers",
         K::Series,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int i, const std::string& l) {
                 return (i < 150 ? l : l.substr(l.find(" : ") + 3)) + "\n";
             });
         },
         2,
         {"[ERROR] Missing label in file ROOT/input/LAT_p200.txt, line 151: expected the form "
          "\"k : x y z t1 t2 ...\", but the line starts with the number '"},
         O::None},
        {"a mesh of plain numbers",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.mesh(),
                    [](int, const std::string& l) { return l.substr(l.find(" : ") + 3) + "\n"; });
         },
         2,
         {"[ERROR] Missing label in file ROOT/input/LAT_mesh_p120.txt, line 1: expected the form "
          "\"k : x y z t\", but the line starts with the number '"},
         O::None},
        {"labels without a colon",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int, const std::string& l) {
                 return std::string(l).replace(l.find(" : "), 3, " ") + "\n";
             });
         },
         2,
         {"[ERROR] Missing label in file ROOT/input/map.txt, line 1: expected the form "
          "\"k : x y z t\", but the line starts with the number '0'\n"},
         O::None},
        {"inf as a coordinate",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int i, const std::string& l) {
                 const std::size_t x = l.find(" : ") + 3;
                 return (i == 4 ? l.substr(0, x) + "inf" + l.substr(l.find(' ', x)) : l) + "\n";
             });
         },
         2,
         {"[ERROR] Invalid coordinate 'inf' in file ROOT/input/map.txt, line 5: a coordinate "
          "must be a finite number\n"},
         O::None},
        {"nan as a coordinate of the mesh in a series",
         K::Series,
         [](CaseRoot& c) {
             c.edit(c.mesh(), [](int i, const std::string& l) {
                 return (i == 2 ? l.substr(0, l.find(" : ")) + " : 1 2 nan -1" : l) + "\n";
             });
         },
         2,
         {"[ERROR] Invalid coordinate 'nan' in file ROOT/input/LAT_mesh_p200.txt, line 3: a "
          "coordinate must be a finite number\n"},
         O::None},
        {"a mesh of x y z lines",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.mesh(),
                    [](int, const std::string& l) { return l.substr(0, l.rfind(' ')) + "\n"; });
         },
         0,
         {},
         O::Same,
         [](const CaseRoot&, const RunResult& run) {
             EXPECT_EQ(run.out.find("[WARNING]"), std::string::npos) << run.out;
         }},
        {"a mesh of x y z lines in a series",
         K::Series,
         [](CaseRoot& c) {
             c.edit(c.mesh(),
                    [](int, const std::string& l) { return l.substr(0, l.rfind(' ')) + "\n"; });
         },
         0,
         {},
         O::Same,
         [](const CaseRoot&, const RunResult& run) {
             EXPECT_EQ(run.out.find("[WARNING]"), std::string::npos) << run.out;
         }},
        {"a word for a number",
         K::Single,
         timeOfLine(9, "twelve"),
         2,
         {"[ERROR] Invalid number 'twelve' in file ROOT/input/map.txt, line 10\n"},
         O::None},
        {"1e40",
         K::Single,
         timeOfLine(4, "1e40"),
         2,
         {"[ERROR] Invalid number '1e40' in file ROOT/input/map.txt, line 5\n"},
         O::None},
        {"-1e40 in a series",
         K::Series,
         timeOfLine(6, "-1e40"),
         2,
         {"[ERROR] Invalid number '-1e40' in file ROOT/input/LAT_p200.txt, line 7\n"},
         O::None},
        {"binary junk",
         K::Single,
         [](CaseRoot& c) { c.write(c.map(), junkLines(120)); },
         2,
         {"[ERROR] Invalid number '", "' in file ROOT/input/map.txt, line 1\n"},
         O::None},
        {"binary junk as the mesh",
         K::Series,
         [](CaseRoot& c) { c.write(c.mesh(), junkLines(30)); },
         2,
         {"' in file ROOT/input/LAT_mesh_p200.txt, line 1\n"},
         O::None},
        // Paths that are not regular files are refused before they are read, with the reason;
        // a line has a bound.
        {"a folder as the map",
         K::Single,
         [](CaseRoot& c) {
             fs::remove(c.input(c.map()));
             fs::create_directories(c.input(c.map()));
         },
         2,
         {"[ERROR] Unable to open file: ROOT/input/map.txt (Is a directory)\n", noMapPoint},
         O::None},
        {"a folder as the mesh of a series",
         K::Series,
         [](CaseRoot& c) {
             fs::remove(c.input(c.mesh()));
             fs::create_directories(c.input(c.mesh()));
         },
         2,
         {"[ERROR] Unable to open file: ROOT/input/LAT_mesh_p200.txt (Is a directory)\n"},
         O::None},
#ifndef _WIN32
        {"a named pipe as the map",
         K::Single,
         namedPipeAs("map"),
         2,
         {"[ERROR] Unable to open file: ROOT/input/map.txt (a named pipe, not a regular file)\n",
          noMapPoint},
         O::None},
        {"a named pipe as the mesh",
         K::Single,
         namedPipeAs("mesh"),
         2,
         {"[ERROR] Unable to open file: ROOT/input/LAT_mesh_p120.txt (a named pipe, not a "
          "regular file)\n"},
         O::None},
        {"a named pipe as the triangle file",
         K::Single,
         namedPipeAs("mesh_triangles.txt"),
         2,
         {"[ERROR] Unable to open file: ROOT/input/mesh_triangles.txt (a named pipe, not a "
          "regular file)\n"},
         O::None},
        {"a named pipe as the series",
         K::Series,
         namedPipeAs("map"),
         2,
         {"[ERROR] Unable to open file: ROOT/input/LAT_p200.txt (a named pipe, not a regular "
          "file)\n",
          "[ERROR] No point could be read from the series file ROOT/input/LAT_p200.txt\n"},
         O::None},
        {"/dev/zero as the map",
         K::Single,
         [](CaseRoot& c) {
             fs::remove(c.input(c.map()));
             fs::create_symlink("/dev/zero", c.input(c.map()));
         },
         2,
         {"[ERROR] Unable to open file: ROOT/input/map.txt (a device, not a regular file)\n",
          noMapPoint},
         O::None},
#endif
        {"a 17 MiB line",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int i, const std::string& l) {
                 return l + (i == 3 ? " " + std::string(std::size_t{17} << 20, '7') : "") + "\n";
             });
         },
         2,
         {"[ERROR] Line too long in file ROOT/input/map.txt, line 4: more than 16 MiB without a "
          "line end\n"},
         O::None},
        // Values at the edge of the number range.
        {"inf and nan times",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int i, const std::string& l) {
                 return (i % 10 == 0 ? withTime(l, i % 20 == 0 ? "inf" : "nan") : l) + "\n";
             });
         },
         0,
         {},
         O::Some},
        {"-inf and nan in a series",
         K::Series,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int i, const std::string& l) {
                 return (i % 10 == 0 ? withTime(l, i % 20 == 0 ? "-inf" : "nan") : l) + "\n";
             });
         },
         0,
         {},
         O::Some},
        {"an activation time of 1e9 in a full sweep",
         K::Single,
         [](CaseRoot& c) {
             c.add({"--quick", "0"});
             c.edit(c.map(), [](int i, const std::string& l) {
                 return (i == 7 || i == 70 ? withTime(l, "1e9") : l) + "\n";
             });
         },
         0,
         {},
         O::Some},
        {"all times nan",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int, const std::string& l) { return withTime(l, "nan") + "\n"; });
         },
         0,
         {"[WARNING] No mesh point received an activation time: the point sets of the analysis "
          "are empty\n"},
         O::Some},
        {"all times nan in a series",
         K::Series,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int, const std::string& l) { return withTime(l, "nan") + "\n"; });
         },
         2,
         {"[ERROR] No activation time could be read from the series file "
          "ROOT/input/LAT_p200.txt\n"},
         O::None},
        {"all points at the same place",
         K::Single,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int i, const std::string& l) {
                 return std::to_string(i) + " : 10 -20 90" + l.substr(l.rfind(' ')) + "\n";
             });
         },
         0,
         {},
         O::Some},
        {"all series points at the same place",
         K::Series,
         [](CaseRoot& c) {
             c.edit(c.map(), [](int i, const std::string& l) {
                 std::istringstream in(l);
                 std::string skip, times;
                 in >> skip >> skip >> skip >> skip >> skip;
                 std::getline(in, times);
                 return std::to_string(i) + " : 10 -20 90" + times + "\n";
             });
         },
         0,
         {},
         O::Some},
        {"a map of one point",
         K::Single,
         [](CaseRoot& c) {
             c.write("one.txt", c.lines(c.map())[0] + "\n");
             fs::copy(c.input(c.mesh()), c.input("LAT_mesh_p1.txt"));
             c.add({"--aop", "1", "--latfile", "one.txt"});
         },
         0,
         {},
         O::Some},
        {"a series of one point",
         K::Series,
         [](CaseRoot& c) {
             c.write("LAT_p1.txt", c.lines(c.map())[0] + "\n");
             fs::copy(c.input(c.mesh()), c.input("LAT_mesh_p1.txt"));
             c.add({"--aop", "1", "--latfile", "LAT_p1.txt"});
         },
         0,
         {},
         O::Some},
        {"a mesh of one vertex",
         K::Single,
         [](CaseRoot& c) { c.write(c.mesh(), c.lines(c.mesh())[0] + "\n"); },
         0,
         {},
         O::Some},
        {"a series mesh of one vertex",
         K::Series,
         [](CaseRoot& c) { c.write(c.mesh(), c.lines(c.mesh())[0] + "\n"); },
         0,
         {},
         O::Some},
        // Option values.
        {"--aop 0", K::Single, option({"--aop", "0"}), 1, {aopBelowOne}, O::None},
        {"--aop negative", K::Series, option({"--aop", "-7"}), 1, {aopBelowOne}, O::None},
        {"--period 0", K::Single, option({"--period", "0"}), 1, {periodBelowOne}, O::None},
        {"--period negative",
         K::Single,
         option({"--period", "-220"}),
         1,
         {periodBelowOne},
         O::None},
        {"--step 0", K::Series, option({"--step", "0"}), 1, {stepBelowOne}, O::None},
        {"--step negative", K::Series, option({"--step", "-55"}), 1, {stepBelowOne}, O::None},
        {"--end far beyond the data",
         K::Series,
         option({"--end", "2000000000"}),
         0,
         {"[WARNING] Option --end 2000000000 lies beyond the last activation time of the series: "
          "the windows end at "},
         O::Some,
         [](const CaseRoot& c, const RunResult& run) {
             // The windows run on to the last start before the latest activation, and no further.
             std::smatch match;
             ASSERT_TRUE(std::regex_search(run.out, match, std::regex(R"(windows end at (\d+))")));
             const int end = std::stoi(match[1]);
             double latest = 0;
             for (const std::string& line : c.lines(c.map())) {
                 latest = std::max(latest, std::stod(line.substr(line.rfind(' '))));
             }
             EXPECT_EQ(end, static_cast<int>(std::ceil(latest)) - 1);
             const std::vector<int> starts = windowStarts(c);
             ASSERT_FALSE(starts.empty());
             EXPECT_EQ(starts.back(), end / 55 * 55);
             EXPECT_EQ(static_cast<int>(starts.size()), end / 55 + 1);
         }},
        {"--start and --end at the int limits",
         K::Series,
         option({"--start", "-2147483648", "--end", "2147483647", "--step", "1"}),
         1,
         {"[ERROR] Options --start -2147483648, --end ", " and --step 1 give ",
          " windows, more than the 1000000 a run analyses: narrow the "
          "range or take a larger step\n"},
         O::None},
        {"windows near the int limit",
         K::Series,
         option({"--start", "2147483000", "--end", "2147483647", "--step", "100"}),
         0,
         {"[WARNING] No window starts before the last activation time of the series\n"},
         O::Some,
         [](const CaseRoot& c, const RunResult&) { EXPECT_TRUE(windowStarts(c).empty()); }},
        {"windows from the lowest int",
         K::Series,
         option({"--start", "-2147483648", "--end", "-2147483000", "--step", "300"}),
         0,
         {},
         O::Some,
         [](const CaseRoot& c, const RunResult&) {
             EXPECT_EQ(windowStarts(c), (std::vector<int>{INT_MIN, INT_MIN + 300, INT_MIN + 600}));
         }},
        {"--jump 2000000000", K::Single, option({"--jump", "2000000000"}), 0, {}, O::Some},
        {"--jump at the int limits in a series",
         K::Series,
         option({"--jump", "-2147483648", "--distance", "1e30"}),
         0,
         {},
         O::Some},
        // Folders.
        {"output folder that is a file",
         K::Single,
         [](CaseRoot& c) {
             fs::remove(c.root() / "output");
             std::ofstream(c.root() / "output") << "x";
         },
         2,
         {noOutputFolder},
         O::None},
        {"read-only output folder",
         K::Single,
         [](CaseRoot& c) {
             fs::permissions(c.root() / "output", fs::perms::owner_read | fs::perms::owner_exec |
                                                      fs::perms::group_read |
                                                      fs::perms::others_read);
         },
         2,
         {noOutputFolder},
         O::None,
         {},
         "root",
         true},
        {"a root with blanks and shell characters",
         K::Single,
         [](CaseRoot&) {},
         0,
         {},
         O::Same,
         [](const CaseRoot&, const RunResult&) { EXPECT_FALSE(fs::exists("pwned")); },
#ifdef _WIN32
         // A Windows file name holds none of "*?<>|.
         "a b;$(touch pwned) `touch pwned`'&^%PATH%!x"},
#else
         "a b;$(touch pwned) `touch pwned`'\"&|*?<>x"},
#endif
    };
    return cases;
}

TEST(HostileInput, everyCaseEndsInOrderWithItsMessageAndWritesOnlyIntoTheOutputFolder) {
    const Fixture& f = fixture();
    ASSERT_FALSE(f.singleOutput.empty());
    ASSERT_FALSE(f.seriesOutput.empty());
    for (const Hostile& h : hostileCases()) {
        SCOPED_TRACE(h.name);
#ifdef _WIN32
        if (h.withoutFilePrivileges) {
            // Windows ignores the read-only attribute of a folder: files are made in it anyway.
            continue;
        }
#endif
        TempDir dir;
        CaseRoot c(f, dir, h.kind, h.rootName);
        h.spoil(c);
        const fs::path output = c.root() / "output";
        const Files before = filesUnder(dir.path(), output);
        const RunResult run = runCase(c, h.withoutFilePrivileges);
        fs::permissions(c.root(), fs::perms::owner_all);
        if (fs::exists(output)) {
            fs::permissions(output, fs::perms::owner_all);
        }

        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, h.status) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        for (const std::string& message : h.messages) {
            EXPECT_NE(run.out.find(atRoot(message, c)), std::string::npos)
                << atRoot(message, c) << "\nnot in\n"
                << run.out;
        }
        const bool completed = run.out.find("*** Calculation done in (s): ") != std::string::npos;
        EXPECT_EQ(completed, h.status == 0);
        if (h.status == 0) {
            EXPECT_EQ(run.out.find("[ERROR]"), std::string::npos) << run.out;
        }

        EXPECT_EQ(differences(filesUnder(dir.path(), output), before), std::vector<std::string>{});
        const Files everything = filesUnder(output);
        for (const auto& [name, content] : everything) {
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
        }
        const Files written = resultsIn(everything);
        switch (h.output) {
        case Output::None:
            EXPECT_TRUE(written.empty());
            break;
        case Output::Same:
            EXPECT_EQ(
                differences(written, h.kind == Kind::Single ? f.singleOutput : f.seriesOutput),
                std::vector<std::string>{});
            break;
        case Output::SameButMap:
            EXPECT_EQ(differences(written, f.seriesOutput), std::vector<std::string>{c.map()});
            break;
        case Output::Some:
            EXPECT_FALSE(written.empty());
            break;
        }
        if (h.verify) {
            h.verify(c, run);
        }
    }
}

} // namespace
