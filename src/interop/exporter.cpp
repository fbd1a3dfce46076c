#include "interop/exporter.h"

#include "core/caseFiles.h"
#include "core/error.h"
#include "core/numberFormat.h"
#include "core/platform/newFile.h"
#include "core/systemError.h"
#include "core/version.h"
#include "interop/htmlReport.h"
#include "interop/resultFiles.h"
#include "interop/runOutput.h"
#include "interop/runSummaryReader.h"
#include "interop/textInput.h"
#include "interop/vtkFile.h"
#include "log/log.h"
#include "output/folderLock.h"
#include "output/outputFile.h"
#include "output/runRecord.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <span>

namespace fs = std::filesystem;

namespace {

constexpr float missing = std::numeric_limits<float>::quiet_NaN();

// `folder` (a folder of case_files, "/"-separated) under `root`.
fs::path under(const fs::path& root, std::string_view folder) {
    fs::path path = root;
    for (const fs::path& part : fs::path(folder)) {
        path /= part;
    }
    return path;
}

// A pattern of case_files as messages show it.
std::string shown(std::string_view pattern) {
    std::string text(pattern);
    if (const std::size_t at = text.find("<t>"); at != std::string::npos) {
        text.replace(at, 3, "<time>");
    }
    return text;
}

// The names of the regular files of a folder, sorted.
std::vector<std::string> fileNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file()) {
            names.push_back(entry.path().filename().string());
        }
    }
    if (error) {
        throw RunError("Unable to read folder: " + folder.string() + " (" + error.message() + ")",
                       exitData);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Coordinates as a key: each value as the engine writes and reads it back (six significant
// digits), so that a point of an input file finds itself in the output files.
using Key = std::array<std::uint32_t, 3>;

Key keyOf(const Xyz& xyz) {
    Key key{};
    for (std::size_t k = 0; k < 3; ++k) {
        float value = 0;
        if (std::isnan(xyz[k]) || !parseFloat(formatNumber(xyz[k]), value)) {
            key[k] = 0x7fc00000u;
            continue;
        }
        key[k] = std::bit_cast<std::uint32_t>(value == 0.0f ? 0.0f : value);
    }
    return key;
}

// Finds points by their coordinates. Each point is handed out once, in index order among points
// with the same coordinates, so that a file listing points in mesh order finds each of them.
class PointMatcher {
public:
    explicit PointMatcher(const std::vector<Xyz>& points) {
        entries_.reserve(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            entries_.push_back({keyOf(points[i]), static_cast<int>(i)});
        }
        std::sort(entries_.begin(), entries_.end());
        used_.assign(entries_.size(), false);
    }

    // The next unused point at `xyz`, or -1.
    int take(const Xyz& xyz) {
        const Key key = keyOf(xyz);
        auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry{key, -1});
        for (; it != entries_.end() && it->first == key; ++it) {
            const auto slot = static_cast<std::size_t>(it - entries_.begin());
            if (!used_[slot]) {
                used_[slot] = true;
                return it->second;
            }
        }
        return -1;
    }

private:
    using Entry = std::pair<Key, int>;
    std::vector<Entry> entries_;
    std::vector<bool> used_;
};

std::string pointText(const Xyz& xyz) {
    std::string text = "(";
    text += formatNumber(xyz[0]);
    text += ", ";
    text += formatNumber(xyz[1]);
    text += ", ";
    text += formatNumber(xyz[2]);
    return text + ")";
}

// What the mesh of every window is built on: its points, the output mesh's point for each, and
// the surface when it is known.
struct MeshBase {
    std::vector<Xyz> points;
    // For output mesh point k, the point it is in `points`.
    std::vector<int> fromOutput;
    std::vector<std::array<std::int64_t, 3>> triangles;
    bool surface = false;
    std::string source;
};

// The run's output folder and what every window shares.
struct RunFolder {
    // The export's log and the run's result files, borrowed from exportResults.
    const Log* log = nullptr;
    const RunOutput* files = nullptr;
    fs::path root;
    fs::path output;
    std::vector<int> times;
    int n = 0;
    bool single = false;
    std::string outputMeshFile;
    PointFile outputMesh;
    MeshBase base;
    std::optional<PointFile> nodes;
    // From the run record: the cycle length a single map was analysed with, and which run it is.
    std::optional<float> period;
    std::string runLine;
    std::optional<RunRecord> record;

    fs::path out(const std::string& name) const { return output / name; }
    bool has(const std::string& name) const { return files->has(name); }
    // The result file `name` of the run, checked against its record.
    std::string read(const std::string& name) const { return files->path(name); }
};

std::vector<std::array<std::int64_t, 3>> readTriangles(const std::string& file,
                                                       std::size_t vertexCount) {
    std::vector<std::array<std::int64_t, 3>> triangles;
    const std::vector<std::string> lines = readTextLines(file);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::vector<std::string_view> tokens = splitBlanks(lines[k]);
        if (tokens.empty()) {
            continue;
        }
        const int line = static_cast<int>(k) + 1;
        if (tokens.size() != 3) {
            failAt(file, line, "expected three vertex ids \"v0 v1 v2\"");
        }
        std::array<std::int64_t, 3> triangle{};
        for (std::size_t c = 0; c < 3; ++c) {
            long long vertex = 0;
            if (!parseInt(tokens[c], vertex) || vertex < 0 ||
                static_cast<unsigned long long>(vertex) >= vertexCount) {
                failAt(file, line,
                       quotedToken(tokens[c]) + " is not a vertex id of the " +
                           std::to_string(vertexCount) + " mesh vertices");
            }
            triangle[c] = vertex;
        }
        triangles.push_back(triangle);
    }
    return triangles;
}

// The first mesh file of ROOT/input (by its point count) that holds every output mesh point.
MeshBase findMeshBase(const RunFolder& run) {
    MeshBase base;
    const fs::path input = under(run.root, case_files::inputFolder);
    const fs::path trianglesFile = input / case_files::meshTriangles;
    std::vector<std::pair<int, std::string>> candidates;
    std::error_code error;
    if (fs::is_directory(input, error)) {
        for (const std::string& name : fileNames(input)) {
            if (const auto numbers = case_files::matchName(case_files::meshPattern, name)) {
                candidates.emplace_back(*numbers->n, name);
            }
        }
    }
    std::sort(candidates.begin(), candidates.end());
    for (const auto& candidate : candidates) {
        const std::string file = (input / candidate.second).string();
        PointFile mesh = readPointFile(file);
        PointMatcher matcher(mesh.coords);
        std::vector<int> fromOutput;
        fromOutput.reserve(run.outputMesh.coords.size());
        for (const Xyz& xyz : run.outputMesh.coords) {
            const int index = matcher.take(xyz);
            if (index < 0) {
                break;
            }
            fromOutput.push_back(index);
        }
        if (fromOutput.size() != run.outputMesh.coords.size()) {
            continue;
        }
        base.points = std::move(mesh.coords);
        base.fromOutput = std::move(fromOutput);
        base.source = file;
        if (isFile(trianglesFile)) {
            base.triangles = readTriangles(trianglesFile.string(), base.points.size());
            base.surface = true;
        }
        return base;
    }
    if (isFile(trianglesFile)) {
        run.log->warning(
            "%%s is not used: no mesh file in %%s holds every point of %%s, so the mesh is "
            "written as vertices",
            trianglesFile.string(), input.string(), run.outputMeshFile);
    }
    base.points = run.outputMesh.coords;
    base.fromOutput.resize(base.points.size());
    for (std::size_t k = 0; k < base.fromOutput.size(); ++k) {
        base.fromOutput[k] = static_cast<int>(k);
    }
    base.source = run.outputMeshFile;
    return base;
}

// The number of non-blank lines of `file` from the `first`-th (0-based).
std::size_t rowCount(const std::string& file, std::size_t first) {
    const std::vector<std::string> lines = readTextLines(file);
    std::size_t rows = 0;
    for (std::size_t k = first; k < lines.size(); ++k) {
        rows += trimBlanks(lines[k]).empty() ? 0 : 1;
    }
    return rows;
}

// Without a run record a mesh file that was cut short shows only against the files beside it:
// the speed file holds a row for every point of the mesh (after its header), and the mesh of a
// time series without one is the copy of its input mesh.
void checkMeshPointCount(const RunFolder& run) {
    const std::string speedName = case_files::speedFile(0, run.n);
    const fs::path inputMesh =
        under(run.root, case_files::inputFolder) / case_files::meshFile(run.n);
    std::string other;
    std::size_t expected = 0;
    if (run.has(speedName)) {
        other = run.out(speedName).string();
        expected = rowCount(other, 1);
    } else if (!run.single && isFile(inputMesh)) {
        other = inputMesh.string();
        expected = rowCount(other, 0);
    } else {
        return;
    }
    const std::size_t found = run.outputMesh.coords.size();
    if (found != expected) {
        throw RunError(run.outputMeshFile + " holds " + std::to_string(found) + " points, but " +
                           other + " has " + std::to_string(expected) +
                           " mesh points: the mesh file is cut short or comes from another run",
                       exitData);
    }
}

RunFolder openRun(const ExportSettings& settings, const RunOutput& files, const Log& log) {
    RunFolder run;
    run.log = &log;
    run.files = &files;
    run.root = settings.root;
    run.output = under(run.root, case_files::outputFolder);
    std::set<int> times;
    std::set<int> counts;
    for (const std::string& name : files.names()) {
        if (const auto numbers = case_files::matchName(case_files::loopsPattern, name)) {
            times.insert(*numbers->t);
        }
        for (const std::string_view pattern : {case_files::pointPattern, case_files::meshPattern}) {
            if (const auto numbers = case_files::matchName(pattern, name)) {
                counts.insert(*numbers->n);
            }
        }
    }
    if (times.empty()) {
        throw RunError("No results in " + run.output.string() + " (no " +
                           shown(case_files::loopsPattern) +
                           (files.recorded() ? " in its run record)" : ")"),
                       exitData);
    }
    if (counts.empty()) {
        throw RunError("No point file in " + run.output.string() + " (no " +
                           shown(case_files::pointPattern) + " or " +
                           shown(case_files::meshPattern) + ")",
                       exitData);
    }
    if (counts.size() > 1) {
        std::string listed;
        for (int count : counts) {
            listed += (listed.empty() ? "" : ", ") + std::to_string(count);
        }
        throw RunError(run.output.string() + " holds the files of several runs (point counts " +
                           listed + "); empty it and run the engine again",
                       exitData);
    }
    run.n = *counts.begin();
    run.single = run.has(case_files::scarFile(run.n));
    run.times.assign(times.begin(), times.end());
    if (settings.time) {
        if (!times.contains(*settings.time)) {
            std::string listed;
            for (int t : times) {
                listed += (listed.empty() ? "" : ", ") + std::to_string(t);
            }
            throw RunError("No results for time " + std::to_string(*settings.time) + " in " +
                               run.output.string() + "; times found: " + listed,
                           exitUsage);
        }
        run.times = {*settings.time};
    }

    const std::string mesh = case_files::meshFile(run.n);
    run.outputMeshFile = run.read(run.has(mesh) ? mesh : case_files::pointFile(run.n));
    run.outputMesh = readPointFile(run.outputMeshFile);
    if (!files.recorded() && run.has(mesh)) {
        checkMeshPointCount(run);
    }
    run.base = findMeshBase(run);
    return run;
}

// The points the loops and focal arrows index, with their values.
const PointFile& nodeFile(RunFolder& run) {
    if (!run.nodes) {
        const std::string name = case_files::pointFile(run.n);
        const fs::path input = under(run.root, case_files::inputFolder) / name;
        std::string file;
        if (run.has(name)) {
            file = run.read(name);
        } else if (isFile(input)) {
            file = input.string();
        } else {
            throw RunError("No node coordinates for the loops and focal sources: neither " +
                               run.out(name).string() + " nor " + input.string() + " exists",
                           exitData);
        }
        run.nodes = readPointFile(file);
    }
    return *run.nodes;
}

const std::vector<Xyz>& nodeCoordinates(RunFolder& run) {
    return nodeFile(run).coords;
}

void appendPoint(std::vector<float>& points, const Xyz& xyz) {
    points.insert(points.end(), xyz.begin(), xyz.end());
}

// Hands the mesh point of every row to `mark`. A row whose point is not on the mesh stops the
// export when `required`, else it is counted; returns that count.
template <typename Rows, typename Mark>
int matchRows(const Rows& rows, const MeshBase& base, const std::string& file, bool required,
              Mark mark) {
    PointMatcher matcher(base.points);
    int unmatched = 0;
    for (const auto& row : rows) {
        const int index = matcher.take(row.xyz);
        if (index < 0) {
            if (required) {
                failAt(file, row.line,
                       "point " + pointText(row.xyz) + " is not a point of the mesh " +
                           base.source);
            }
            ++unmatched;
            continue;
        }
        mark(static_cast<std::size_t>(index), row);
    }
    return unmatched;
}

// The fields of the fields file of time t, when the run wrote one, as point data of the mesh:
// lat_interpolated (ms), cv (mm/ms), cv_direction (unit vector), divergence (1/mm) and
// distance_to_data (mm), NaN where the file gives no value and on the points it has no row for.
void addFieldsArrays(const RunFolder& run, int t, VtkPolyData& data) {
    const std::string name = case_files::fieldsFile(t);
    if (!run.has(name)) {
        return;
    }
    const std::string file = run.read(name);
    const std::size_t count = run.base.points.size();
    std::vector<float> lat(count, missing);
    std::vector<float> cv(count, missing);
    std::vector<float> direction(3 * count, missing);
    std::vector<float> divergence(count, missing);
    std::vector<float> distance(count, missing);
    const int offMesh = matchRows(
        readFieldsFile(file), run.base, file, false, [&](std::size_t i, const FieldsRow& row) {
            lat[i] = row.lat;
            cv[i] = row.speed;
            std::copy(row.direction.begin(), row.direction.end(),
                      direction.begin() + static_cast<std::ptrdiff_t>(3 * i));
            divergence[i] = row.divergence;
            distance[i] = row.distance;
        });
    if (offMesh > 0) {
        run.log->warning(
            "Rows of %%s whose vertex is not on the exported mesh and is left out: %%i", file,
            offMesh);
    }
    data.pointData.push_back({"lat_interpolated", 1, std::move(lat)});
    data.pointData.push_back({"cv", 1, std::move(cv)});
    data.pointData.push_back({"cv_direction", 3, std::move(direction)});
    data.pointData.push_back({"divergence", 1, std::move(divergence)});
    data.pointData.push_back({"distance_to_data", 1, std::move(distance)});
}

VtkPolyData meshData(const RunFolder& run, int t) {
    const MeshBase& base = run.base;
    const std::size_t count = base.points.size();
    std::vector<float> at(count, missing);
    std::vector<float> speed(count, missing);
    std::vector<float> direction(3 * count, 0.0f);
    std::vector<float> scalar(count, missing);
    std::vector<std::int32_t> scar(count, 0);
    std::vector<std::int32_t> roc(count, 0);

    if (run.single && run.outputMesh.meshLayout) {
        for (std::size_t k = 0; k < base.fromOutput.size(); ++k) {
            const auto i = static_cast<std::size_t>(base.fromOutput[k]);
            at[i] = run.outputMesh.values[k][0];
            speed[i] = run.outputMesh.values[k][2];
        }
    }
    const std::string frontName = case_files::fieldFile(case_files::frontField, t, run.n);
    if (run.has(frontName)) {
        const std::string frontFile = run.read(frontName);
        matchRows(readFrontFile(frontFile), base, frontFile, true,
                  [&](std::size_t i, const FrontRow& row) {
                      std::copy(row.direction.begin(), row.direction.end(),
                                direction.begin() + static_cast<std::ptrdiff_t>(3 * i));
                      scalar[i] = row.scalar;
                      if (!run.single) {
                          at[i] = row.at;
                      }
                  });
    }
    const std::string rocName = case_files::rocFile(t, run.n);
    if (run.has(rocName)) {
        const std::string rocFile = run.read(rocName);
        matchRows(readMarkFile(rocFile), base, rocFile, true,
                  [&](std::size_t i, const MarkRow&) { roc[i] = 1; });
    }
    if (run.single) {
        const std::string scarFile = run.read(case_files::scarFile(run.n));
        const int offMesh = matchRows(readMarkFile(scarFile), base, scarFile, false,
                                      [&](std::size_t i, const MarkRow&) { scar[i] = 1; });
        if (offMesh > 0) {
            run.log->warning(
                "Scar points of %%s that are not on the exported mesh and are not marked: %%i",
                scarFile, offMesh);
        }
    }

    VtkPolyData data;
    for (const Xyz& xyz : base.points) {
        appendPoint(data.points, xyz);
    }
    if (base.surface) {
        for (const auto& triangle : base.triangles) {
            data.polys.add(triangle);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t id = static_cast<std::int64_t>(i);
            data.verts.add(std::span(&id, 1));
        }
    }
    data.pointData = {{"activation_time", 1, std::move(at)},  {"speed", 1, std::move(speed)},
                      {"direction", 3, std::move(direction)}, {"direction_scalar", 1, scalar},
                      {"scar", 1, std::move(scar)},           {"roc_key", 1, std::move(roc)}};
    addFieldsArrays(run, t, data);
    data.activeScalars = "activation_time";
    data.activeVectors = "direction";
    return data;
}

void checkNode(const std::vector<Xyz>& nodes, int node, const std::string& file, int line) {
    if (static_cast<std::size_t>(node) >= nodes.size()) {
        failAt(file, line,
               "point " + std::to_string(node) + " is not among the " +
                   std::to_string(nodes.size()) + " points of the run");
    }
}

// The activation times of a time series' point: its values up to the first -1.
std::vector<float> activations(const std::vector<float>& series) {
    std::vector<float> times;
    for (float value : series) {
        if (value == -1.0f) {
            break;
        }
        times.push_back(value);
    }
    return times;
}

// The cycle length at a loop of a time series window starting at t: the median over its nodes of
// the time from the node's activation in the window (its first one after t, else its first one)
// to its next activation.
std::optional<float> seriesCycle(const LoopRow& loop, const PointFile& nodes, int t) {
    std::vector<float> cycles;
    for (int node : loop.nodes) {
        const std::vector<float> times = activations(nodes.values[static_cast<std::size_t>(node)]);
        if (times.empty()) {
            continue;
        }
        const auto later =
            std::find_if(times.begin(), times.end(), [&](float v) { return v > float(t); });
        const float at = later != times.end() ? *later : times.front();
        const auto next = std::find_if(times.begin(), times.end(), [&](float v) { return v > at; });
        if (next != times.end()) {
            cycles.push_back(*next - at);
        }
    }
    if (cycles.empty()) {
        return std::nullopt;
    }
    std::sort(cycles.begin(), cycles.end());
    const std::size_t middle = cycles.size() / 2;
    return cycles.size() % 2 ? cycles[middle] : (cycles[middle - 1] + cycles[middle]) / 2;
}

// The findings of time t as the result files of a folder without a summary of this version hold
// them: the loops of the loop file (their cycle the run's --period in a single map, the median
// cycle at their nodes in a time series), the distinct focal points of the focal file with their
// arrows counted, and the ranked sources of the sources file when the run wrote one (without
// paths or the loops they are).
SummaryTime findingsOfResultFiles(RunFolder& run, int t) {
    SummaryTime findings;
    findings.time = t;
    const std::string loopFile = run.read(case_files::resultLoops(t));
    for (const LoopRow& row : readLoopFile(loopFile)) {
        const PointFile& nodes = nodeFile(run);
        SummaryLoop loop;
        loop.centre = row.core;
        loop.amount = row.amount;
        loop.variance = row.variance;
        loop.intervar = row.intervar;
        loop.lengthMm = row.length;
        for (std::size_t k = 0; k < row.nodes.size(); ++k) {
            const int node = row.nodes[k];
            checkNode(nodes.coords, node, loopFile, row.line);
            loop.nodes.push_back(
                {node, std::nullopt, nodes.coords[static_cast<std::size_t>(node)], row.phases[k]});
        }
        loop.cycleMs = run.single ? run.period : seriesCycle(row, nodes, t);
        if (!row.phases.empty()) {
            const auto [low, high] = std::minmax_element(row.phases.begin(), row.phases.end());
            loop.phaseSpanMs = *high - *low;
        }
        findings.loops.push_back(std::move(loop));
    }
    findings.loopCount = static_cast<int>(findings.loops.size());

    const std::string focalName = case_files::resultFocal(t);
    if (run.has(focalName)) {
        const std::string focalFile = run.read(focalName);
        std::map<int, std::size_t> slot;
        for (const FocalRow& arrow : readFocalFile(focalFile)) {
            const auto [at, added] = slot.try_emplace(arrow.key, findings.focalPoints.size());
            if (added) {
                findings.focalPoints.push_back({arrow.key, std::nullopt, arrow.xyz, 0});
            }
            ++findings.focalPoints[at->second].arrows;
            ++findings.focalArrowCount;
        }
    }
    findings.focalPointCount = static_cast<int>(findings.focalPoints.size());

    const std::string sourcesName = case_files::sourcesFile(t);
    if (run.has(sourcesName)) {
        SummaryRanking ranking;
        for (const SourceRow& row : readSourcesFile(run.read(sourcesName))) {
            ranking.sources.push_back({row, std::nullopt, {}});
        }
        findings.ranking = std::move(ranking);
    }
    return findings;
}

// The findings of time t: those of summary.json when it holds that time, else those of the
// result files (with a warning when a summary of this version lacks the time). Without a run
// record the summary must have as many loops at t as the loop file, or it is of another run.
std::pair<SummaryTime, bool> findingsAt(RunFolder& run,
                                        const std::optional<RunSummaryRecord>& summary, int t) {
    if (!summary) {
        return {findingsOfResultFiles(run, t), false};
    }
    const SummaryTime* time = summary->find(t);
    const std::string summaryFile = run.out(std::string(case_files::summaryFile)).string();
    if (time == nullptr) {
        run.log->warning("%%s holds no findings of time %%i: those of the result files are shown",
                         summaryFile, t);
        return {findingsOfResultFiles(run, t), false};
    }
    if (!run.files->recorded()) {
        const std::string loopFile = run.read(case_files::resultLoops(t));
        const std::size_t lines = readLoopFile(loopFile).size();
        if (lines != time->loops.size()) {
            run.log->warning("%%s holds %%i loops at time %%i, but %%s has %%i: the summary is of "
                             "another run, and the findings of the result files are shown",
                             summaryFile, time->loops.size(), t, loopFile, lines);
            return {findingsOfResultFiles(run, t), false};
        }
    }
    return {*time, true};
}

// Each loop as a closed polyline through its nodes, with point data node and phase and cell data
// amount, variance, intervar, length, rank (0 where the loop is no ranked source) and cycle (ms,
// NaN where it is not known).
VtkPolyData loopData(const SummaryTime& findings) {
    VtkPolyData data;
    std::vector<std::int32_t> nodeIds;
    std::vector<float> phases;
    std::vector<std::int32_t> amount;
    std::vector<float> variance;
    std::vector<float> intervar;
    std::vector<float> length;
    std::vector<std::int32_t> rank;
    std::vector<float> cycle;
    for (const SummaryLoop& loop : findings.loops) {
        std::vector<std::int64_t> ids;
        for (const SummaryLoopNode& node : loop.nodes) {
            ids.push_back(static_cast<std::int64_t>(data.pointCount()));
            appendPoint(data.points, node.xyz);
            nodeIds.push_back(node.node);
            phases.push_back(node.phaseMs);
        }
        if (ids.size() > 1) {
            ids.push_back(ids.front());
        }
        data.lines.add(ids);
        amount.push_back(loop.amount);
        variance.push_back(loop.variance);
        intervar.push_back(loop.intervar);
        length.push_back(loop.lengthMm);
        rank.push_back(loop.rank.value_or(0));
        cycle.push_back(loop.cycleMs.value_or(missing));
    }
    data.pointData = {{"node", 1, std::move(nodeIds)}, {"phase", 1, std::move(phases)}};
    data.cellData = {{"amount", 1, std::move(amount)},     {"variance", 1, std::move(variance)},
                     {"intervar", 1, std::move(intervar)}, {"length", 1, std::move(length)},
                     {"rank", 1, std::move(rank)},         {"cycle", 1, std::move(cycle)}};
    data.activeCellScalars = "amount";
    return data;
}

VtkPolyData focalData(RunFolder& run, int t, std::size_t& arrowCount) {
    // A time without a focal file has no arrows.
    const std::string name = case_files::resultFocal(t);
    std::string file;
    std::vector<FocalRow> arrows;
    if (run.has(name)) {
        file = run.read(name);
        arrows = readFocalFile(file);
    }
    arrowCount = arrows.size();
    VtkPolyData data;
    std::vector<std::int32_t> keys;
    std::vector<std::int32_t> partners;
    for (const FocalRow& arrow : arrows) {
        const std::vector<Xyz>& nodes = nodeCoordinates(run);
        checkNode(nodes, arrow.key, file, arrow.line);
        checkNode(nodes, arrow.partner, file, arrow.line);
        const auto first = static_cast<std::int64_t>(data.pointCount());
        appendPoint(data.points, arrow.xyz);
        appendPoint(data.points, nodes[static_cast<std::size_t>(arrow.partner)]);
        const std::array<std::int64_t, 2> ids{first, first + 1};
        data.lines.add(ids);
        keys.push_back(arrow.key);
        partners.push_back(arrow.partner);
    }
    data.cellData = {{"focal_point", 1, std::move(keys)},
                     {"partner_point", 1, std::move(partners)}};
    return data;
}

// The ranked sources of time t as points, best first, with point data rank, kind ("focal" or
// "circuit"), score, vertex, cycle_share, earliest_ms and focal_arrows as in the sources file.
// Nothing when the fields stage did not rank that time.
std::optional<VtkPolyData> sourcesData(const SummaryTime& findings) {
    if (!findings.ranking) {
        return std::nullopt;
    }
    VtkPolyData data;
    std::vector<std::int32_t> rank;
    std::vector<std::string> kind;
    std::vector<float> score;
    std::vector<std::int32_t> vertex;
    std::vector<float> cycleShare;
    std::vector<float> earliest;
    std::vector<std::int32_t> arrows;
    for (const SummarySource& source : findings.ranking->sources) {
        const auto id = static_cast<std::int64_t>(data.pointCount());
        appendPoint(data.points, source.xyz);
        data.verts.add(std::span<const std::int64_t>(&id, 1));
        rank.push_back(source.rank);
        kind.push_back(source.kind);
        score.push_back(source.score);
        vertex.push_back(source.vertex);
        cycleShare.push_back(source.cycleShare);
        earliest.push_back(source.earliestMs);
        arrows.push_back(source.focalArrows);
    }
    data.pointData = {{"rank", 1, std::move(rank)},
                      {"kind", 1, std::move(kind)},
                      {"score", 1, std::move(score)},
                      {"vertex", 1, std::move(vertex)},
                      {"cycle_share", 1, std::move(cycleShare)},
                      {"earliest_ms", 1, std::move(earliest)},
                      {"focal_arrows", 1, std::move(arrows)}};
    data.activeScalars = "score";
    return data;
}

std::string counted(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::size_t lineFeeds(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A time as the map file holds it: the value the engine reads back from the text written for it.
float asRead(double value) {
    float read = 0;
    if (!parseFloat(formatNumber(static_cast<float>(value)), read)) {
        return missing;
    }
    return read == 0.0f ? 0.0f : read;
}

// Why the import record `record` does not describe the map `mapFile` (named `mapName` inside
// ROOT/input/), or nothing when it does: it must name that map, list as many points as the map
// has, in map order, each at the map point's coordinates as written, and with the LAT that the
// map holds minus the record's offset.
std::optional<std::string> importDisagreement(const nlohmann::json& record,
                                              const std::string& mapName, const fs::path& mapFile) {
    const std::string recorded = record.at("map_file").get<std::string>();
    if (recorded != mapName) {
        return "it records the map " + recorded + ", but the run analysed " + mapName;
    }
    if (!isFile(mapFile)) {
        return std::string("the map is missing");
    }
    PointFile map;
    try {
        map = readPointFile(mapFile.string());
    } catch (const RunError& e) {
        return "the map cannot be read (" + std::string(e.what()) + ")";
    }
    const nlohmann::json& points = record.at("points");
    if (points.size() != map.coords.size()) {
        return "it lists " + counted(points.size(), "point") + ", the map has " +
               std::to_string(map.coords.size());
    }
    const double offset = record.at("lat_offset_ms").get<double>();
    std::size_t disagreeing = 0;
    std::string first;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const nlohmann::json& point = points[k];
        const std::string label = "map point " + std::to_string(k);
        const Xyz xyz{point.at("x").get<float>(), point.at("y").get<float>(),
                      point.at("z").get<float>()};
        const double lat = point.at("lat_ms").get<double>();
        const std::vector<float>& values = map.values[k];
        std::string what;
        if (point.at("index").get<long long>() != static_cast<long long>(k)) {
            what = "its entry " + std::to_string(k) + " has the index " +
                   std::to_string(point.at("index").get<long long>());
        } else if (keyOf(xyz) != keyOf(map.coords[k])) {
            what = label + " is at " + pointText(map.coords[k]) + " in the map and at " +
                   pointText(xyz) + " in the record";
        } else if (values.empty()) {
            what = label + " has no LAT in the map";
        } else if (asRead(lat + offset) != asRead(values[0])) {
            what = label + " has the LAT " + formatNumber(values[0]) + " ms in the map, which " +
                   "minus the offset " + formatNumber(static_cast<float>(offset)) + " ms is " +
                   formatNumber(static_cast<float>(double(values[0]) - offset)) + " ms, and " +
                   formatNumber(static_cast<float>(lat)) + " ms in the record";
        }
        if (!what.empty()) {
            if (first.empty()) {
                first = what;
            }
            ++disagreeing;
        }
    }
    if (disagreeing == 0) {
        return std::nullopt;
    }
    if (disagreeing == 1) {
        return first;
    }
    return std::to_string(disagreeing) + " of its " + std::to_string(points.size()) +
           " points disagree with the map, the first: " + first;
}

// The measured points as kavro-import recorded them (input/import.json): their coordinates in the
// map, the system's names and LATs, and the LATs as analysed; the offset between the two as field
// data. Nothing when the case was not imported, and nothing (with a warning) when the record does
// not describe the map of the run: the names and LATs of another map would be taken for these.
// The map is the run record's --latfile, or without a record the one the import record names.
std::optional<VtkPolyData> measuredPointsData(const RunFolder& run) {
    const fs::path input = under(run.root, case_files::inputFolder);
    const fs::path file = input / case_files::importRecord;
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw RunError("Unable to open file: " + file.string() + " (" + lastSystemReason() + ")",
                       exitData);
    }
    VtkPolyData data;
    try {
        const nlohmann::json record = nlohmann::json::parse(in);
        std::string mapName = record.at("map_file").get<std::string>();
        if (run.record) {
            const nlohmann::json settings =
                nlohmann::json::parse(run.record->settings, nullptr, false);
            if (settings.is_object() && settings.contains("latfile") &&
                settings["latfile"].is_string()) {
                mapName = settings["latfile"].get<std::string>();
            }
        }
        const fs::path mapFile = under(input, mapName);
        if (const std::optional<std::string> what = importDisagreement(record, mapName, mapFile)) {
            run.log->warning("%%s does not describe %%s: %%s. The export leaves the system's point "
                             "names and LATs out (no %%s); import the case again to have them",
                             file.string(), mapFile.string(), *what,
                             shown(case_files::vtkPointsPattern));
            return std::nullopt;
        }
        const double offset = record.at("lat_offset_ms").get<double>();
        std::vector<std::string> names;
        std::vector<float> original;
        std::vector<float> analysed;
        std::vector<std::int32_t> index;
        for (const nlohmann::json& point : record.at("points")) {
            const auto id = static_cast<std::int64_t>(data.pointCount());
            data.points.push_back(point.at("x").get<float>());
            data.points.push_back(point.at("y").get<float>());
            data.points.push_back(point.at("z").get<float>());
            data.verts.add(std::span<const std::int64_t>(&id, 1));
            names.push_back(point.at("name").get<std::string>());
            const double lat = point.at("lat_ms").get<double>();
            original.push_back(static_cast<float>(lat));
            analysed.push_back(static_cast<float>(lat + offset));
            index.push_back(point.at("index").get<std::int32_t>());
        }
        data.pointData = {{"name", 1, std::move(names)},
                          {"lat_system", 1, std::move(original)},
                          {"lat_analysed", 1, std::move(analysed)},
                          {"map_point", 1, std::move(index)}};
        data.fieldData = {{"lat_offset_ms", 1, std::vector<double>{offset}}};
        data.activeScalars = "lat_system";
    } catch (const nlohmann::json::exception& e) {
        throw RunError(file.string() + ": not an import record kavro-import wrote (" +
                           std::string(e.what()) + ")",
                       exitData);
    }
    return data;
}

// The run line of the report and the cycle length of a single map, from the run record.
void readRecordedRun(RunFolder& run) {
    if (!run.files->recorded()) {
        return;
    }
    run.record = readRunRecord(run.output.string());
    if (!run.record) {
        return;
    }
    const RunRecord& record = *run.record;
    run.runLine = "Results of the run of " + record.started + " (" + record.status + ")";
    const nlohmann::json settings = nlohmann::json::parse(record.settings, nullptr, false);
    if (run.single && settings.is_object() && settings.contains("period") &&
        settings["period"].is_number()) {
        run.period = settings["period"].get<float>();
    }
}

bool existsHere(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The folder names of an export on its way: the new folder while it is written, and the earlier
// folder set aside while the new one takes its place (each followed by twelve random letters and
// digits).
const std::string vtkName = fs::path(case_files::vtkFolder).filename().string();
const std::string stagingPrefix = vtkName + ".tmp-";
const std::string setAsidePrefix = vtkName + ".old-";

// Removes what an export or a run stopped before its end left in ROOT/output/: temporary files
// there and in output/vtk/, and the folders of an export on its way. Only with the folder's lock
// held. Returns how many files and folders went.
int removeLeftovers(const fs::path& output, const fs::path& vtk) {
    int removed = removeLeftoverTemporaries(output.string());
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(vtk, error))) {
        removed += removeLeftoverTemporaries(vtk.string());
    }
    static const std::regex folder(vtkName + R"(\.(tmp|old)-[a-z0-9]{12})");
    for (const auto& entry : fs::directory_iterator(output, error)) {
        std::error_code ignored;
        if (!entry.is_symlink(ignored) && entry.is_directory(ignored) &&
            std::regex_match(entry.path().filename().string(), folder)) {
            if (fs::remove_all(entry.path(), ignored) > 0 && !ignored) {
                ++removed;
            }
        }
    }
    return removed;
}

// Which run the export of `record` is of, for the export record: the run record's program,
// version, start and end; null without a run record.
nlohmann::ordered_json runOf(const std::optional<RunRecord>& record) {
    if (!record) {
        return nullptr;
    }
    return {{"record", std::string(case_files::runRecord)},
            {"program", record->program},
            {"version", record->version},
            {"started", record->started},
            {"finished", record->finished}};
}

std::string runText(const std::optional<std::string>& started) {
    return started ? "the run of " + *started : std::string("results without a run record");
}

// What an earlier export left in the output folder, and what its record says of it.
struct EarlierExport {
    bool vtk = false;
    bool report = false;
    // output/export.json as it was, to put back when this export stops before its files take the
    // place of the earlier ones.
    std::optional<std::string> recordText;
    // Whether that is an export record, which run it names (the run's start), and whether that
    // is the run exported now.
    bool recorded = false;
    std::optional<std::string> started;
    bool sameRun = false;
    // report.html as the record lists it.
    std::optional<WrittenFile> reportEntry;
};

EarlierExport earlierExport(const fs::path& output, const fs::path& vtk,
                            const std::optional<RunRecord>& run) {
    EarlierExport earlier;
    earlier.vtk = existsHere(vtk);
    earlier.report = existsHere(output / case_files::htmlReport);
    const fs::path recordFile = output / case_files::exportRecord;
    if (!isFile(recordFile)) {
        return earlier;
    }
    std::ifstream in(recordFile, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        return earlier;
    }
    earlier.recordText = text;
    const nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
    if (!record.is_object() || record.value("program", nlohmann::json()) != "kavro-export" ||
        !record.contains("files") || !record["files"].is_array()) {
        return earlier;
    }
    earlier.recorded = true;
    const nlohmann::json runOfRecord = record.value("run", nlohmann::json());
    if (runOfRecord.is_object() && runOfRecord.contains("started") &&
        runOfRecord["started"].is_string()) {
        earlier.started = runOfRecord["started"].get<std::string>();
        earlier.sameRun = run && runOfRecord.value("program", nlohmann::json()) == run->program &&
                          runOfRecord.value("version", nlohmann::json()) == run->version &&
                          *earlier.started == run->started;
    }
    for (const nlohmann::json& file : record["files"]) {
        if (file.is_object() &&
            file.value("name", nlohmann::json()) == std::string(case_files::htmlReport) &&
            file.value("bytes", nlohmann::json()).is_number_unsigned() &&
            file.value("lines", nlohmann::json()).is_number_unsigned()) {
            earlier.reportEntry =
                WrittenFile{std::string(case_files::htmlReport), file["bytes"].get<std::size_t>(),
                            file["lines"].get<std::size_t>()};
        }
    }
    return earlier;
}

// Says what becomes of an earlier export of another run, or of one without a record.
void announceReplacement(const EarlierExport& earlier, const RunFolder& run) {
    const std::string recordFile = run.out(std::string(case_files::exportRecord)).string();
    if (earlier.recorded) {
        const std::optional<std::string> now =
            run.record ? std::optional(run.record->started) : std::nullopt;
        if (!earlier.sameRun && (earlier.started || now)) {
            run.log->info("The export in %%s (%%s) is of %%s: this export of %%s replaces it whole",
                          run.output.string(), recordFile, runText(earlier.started), runText(now));
        }
        return;
    }
    if (!earlier.vtk && !earlier.report) {
        return;
    }
    std::string what;
    if (earlier.vtk) {
        what = under(run.root, case_files::vtkFolder).string();
    }
    if (earlier.report) {
        what +=
            (what.empty() ? "" : " and ") + run.out(std::string(case_files::htmlReport)).string();
    }
    const bool both = earlier.vtk && earlier.report;
    run.log->info("%%s %%s of an export without a record (%%s), of an earlier version of KAVRO or "
                  "stopped before its end: this export replaces %%s whole",
                  what, both ? "are" : "is", recordFile, both ? "them" : "it");
}

// The files of one export, put in place as one unit. The VTK files and the report are written
// into a new folder beside output/vtk/ (output/vtk.tmp-XXXXXXXXXXXX) and the record into a
// temporary file beside its place, each forced to the disk; commit then removes the earlier
// export record, renames the report into place (or removes an earlier one that is not of this
// run), sets the earlier output/vtk/ aside, renames the new folder to output/vtk/, renames the
// record into place and removes the earlier folder. Until the record is in place the folder
// holds none, so an export stopped in between is one without a record, which the next export
// replaces whole. An export that stops before it changes the report or the folder leaves the
// earlier export and its record as they were; the new folder goes with the object.
class ExportUnit {
public:
    ExportUnit(const fs::path& output, const fs::path& vtk, const Log& log)
        : output_(output), vtk_(vtk), log_(log), writes_(log) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(vtk_, error);
        if (fs::exists(status) && !fs::is_directory(status)) {
            throw RunError(vtk_.string() +
                               " is not a folder (a file or a link): the export replaces that "
                               "folder whole; move it out of the way",
                           exitData);
        }
        staging_ = createTemporaryFolder(output_, stagingPrefix);
    }
    ~ExportUnit() {
        std::error_code ignored;
        if (!staging_.empty()) {
            fs::remove_all(staging_, ignored);
        }
        if (!recordTemporary_.empty()) {
            fs::remove(recordTemporary_, ignored);
        }
    }
    ExportUnit(const ExportUnit&) = delete;
    ExportUnit& operator=(const ExportUnit&) = delete;

    // Writes `text` as the file `name` of the new output/vtk/.
    void add(const std::string& name, const std::string& text) {
        if (!writeWholeFile((staging_ / name).string(), text, writes_)) {
            throw RunError("Export stopped: " + (vtk_ / name).string() +
                               " could not be written; the earlier export is left as it was",
                           exitData);
        }
        files_.push_back({vtkName + "/" + name, text.size(), lineFeeds(text)});
    }

    // Puts the export in place. `page` is the new report.html, or null; without one an earlier
    // report that `earlier` lists as of this run and that is unchanged stays, any other goes.
    // `head` is the start of the export record. Returns the lines that say what was removed.
    std::vector<std::string> commit(const EarlierExport& earlier, const std::string* page,
                                    nlohmann::ordered_json head) {
        std::vector<std::string> lines;
        const fs::path recordFile = output_ / case_files::exportRecord;
        const fs::path reportFile = output_ / case_files::htmlReport;
        const std::string leftAsItWas = "; the earlier export is left as it was";

        // Everything is written and forced to the disk before the earlier export is touched, the
        // report and the record too, so that the time without a record is that of a few renames.
        const fs::path newReport = staging_ / case_files::htmlReport;
        if (page != nullptr && !writeWholeFile(newReport.string(), *page, writes_)) {
            throw RunError("Export stopped: " + reportFile.string() + " could not be written" +
                               leftAsItWas,
                           exitData);
        }
        std::optional<WrittenFile> keptReport;
        if (page == nullptr && earlier.report && earlier.sameRun && earlier.reportEntry &&
            measured(reportFile) == *earlier.reportEntry) {
            keptReport = earlier.reportEntry;
        }
        const bool reportChanges = page != nullptr || (earlier.report && !keptReport);
        if (page != nullptr) {
            files_.push_back({std::string(case_files::htmlReport), page->size(), lineFeeds(*page)});
        } else if (keptReport) {
            files_.push_back(*keptReport);
        }
        // A rename replaces a file whatever its mode: a file that the user made read-only is
        // left as it is, as every file of KAVRO is, and the export stops before it changes one.
        std::vector<fs::path> replaced;
        if (reportChanges) {
            replaced.push_back(reportFile);
        }
        std::error_code error;
        if (fs::is_directory(fs::symlink_status(vtk_, error))) {
            for (const auto& entry : fs::directory_iterator(vtk_, error)) {
                replaced.push_back(entry.path());
            }
        }
        for (const fs::path& file : replaced) {
            if (readOnly(file)) {
                writes_.failed(file.string(), systemReason(EACCES));
                throw RunError("Export stopped: " + file.string() + " is read-only" + leftAsItWas,
                               exitData);
            }
        }
        std::sort(files_.begin(), files_.end(),
                  [](const WrittenFile& a, const WrittenFile& b) { return a.path < b.path; });
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const WrittenFile& file : files_) {
            list.push_back({{"name", file.path}, {"bytes", file.bytes}, {"lines", file.lines}});
        }
        head["files"] = std::move(list);
        writeRecordTemporary(
            head.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n",
            recordFile);

        if (earlier.recordText && !fs::remove(recordFile, error) && error) {
            throw RunError("Export stopped: unable to remove " + recordFile.string() + " (" +
                               error.message() + ")" + leftAsItWas,
                           exitData);
        }
        // From the first change of the report or the folder until the record is in place, a stop
        // leaves an export without a record.
        const std::string unrecorded =
            "; the export in " + output_.string() + " is left without a record: export again";
        const auto stop = [&](const std::string& message, bool changed) {
            if (!changed) {
                restoreRecord(earlier);
            }
            return RunError("Export stopped: " + message + (changed ? unrecorded : leftAsItWas),
                            exitData);
        };
        if (page != nullptr) {
            fs::rename(newReport, reportFile, error);
            if (error) {
                writes_.failed(reportFile.string(), error.message());
                throw stop(reportFile.string() + " could not be written", false);
            }
        } else if (reportChanges) {
            if (!fs::remove(reportFile, error) && error) {
                throw stop("unable to remove " + reportFile.string() + " (" + error.message() + ")",
                           false);
            }
            std::string why = "it is not the report that the export record of this run lists";
            if (!earlier.recorded) {
                why = "no export record lists it";
            } else if (!earlier.sameRun) {
                why = "it was of " + runText(earlier.started);
            }
            lines.push_back("Removed " + reportFile.string() + ": " + why +
                            " (kavro-export --html writes the report of this run)");
        }
        fs::path setAside;
        if (existsHere(vtk_)) {
            setAside = output_ / (setAsidePrefix + randomNamePart());
            fs::rename(vtk_, setAside, error);
            if (error) {
                throw stop("unable to replace the folder " + vtk_.string() + " (" +
                               error.message() + "); close the programs that have its files open",
                           reportChanges);
            }
        }
        fs::rename(staging_, vtk_, error);
        if (error) {
            std::error_code ignored;
            if (!setAside.empty()) {
                fs::rename(setAside, vtk_, ignored);
            }
            throw stop("unable to rename " + staging_.string() + " to " + vtk_.string() + " (" +
                           error.message() + ")",
                       reportChanges);
        }
        staging_.clear();
        // The rename forces the folder, with the renames before it, to the disk.
        if (const int failed =
                platform::replaceFile(recordTemporary_.string(), recordFile.string());
            failed != 0) {
            writes_.failed(recordFile.string(), systemReason(failed));
            throw RunError("Export stopped: " + recordFile.string() + " could not be written" +
                               unrecorded,
                           exitData);
        }
        recordTemporary_.clear();
        if (!setAside.empty()) {
            fs::remove_all(setAside, error);
            if (error) {
                log_.warning("Unable to remove the earlier export %%s (%%s): the next export "
                             "removes it",
                             setAside.string(), error.message());
            }
        }
        return lines;
    }

private:
    // The size and line feeds of a file as it is now, or nothing when it cannot be read.
    static std::optional<WrittenFile> measured(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (in.bad()) {
            return std::nullopt;
        }
        return WrittenFile{std::string(case_files::htmlReport), text.size(), lineFeeds(text)};
    }

    static bool readOnly(const fs::path& path) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        constexpr fs::perms anyWrite =
            fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        return fs::is_regular_file(status) && (status.permissions() & anyWrite) == fs::perms::none;
    }

    // Writes the record `text` whole to a new temporary file beside `recordFile` (named as the
    // temporary files that removeLeftoverTemporaries removes) and forces it to the disk.
    void writeRecordTemporary(const std::string& text, const fs::path& recordFile) {
        platform::NewFile file;
        int failed = EEXIST;
        for (int attempt = 0; attempt < 100 && failed == EEXIST; ++attempt) {
            recordTemporary_ = recordFile;
            recordTemporary_ += ".tmp-" + randomNamePart();
            failed = file.create(recordTemporary_.string());
        }
        if (failed != 0) {
            recordTemporary_.clear();
        } else {
            failed = file.write(text);
            if (failed == 0) {
                failed = file.forceToDisk();
            }
            const int closed = file.close();
            failed = failed != 0 ? failed : closed;
        }
        if (failed != 0) {
            writes_.failed(recordFile.string(), systemReason(failed));
            throw RunError("Export stopped: " + recordFile.string() +
                               " could not be written; the earlier export is left as it was",
                           exitData);
        }
    }

    void restoreRecord(const EarlierExport& earlier) {
        if (earlier.recordText) {
            writeWholeFile((output_ / case_files::exportRecord).string(), *earlier.recordText,
                           writes_);
        }
    }

    fs::path output_;
    fs::path vtk_;
    const Log& log_;
    WriteReport writes_;
    fs::path staging_;
    fs::path recordTemporary_;
    std::vector<WrittenFile> files_;
};

} // namespace

std::vector<std::string> exportResults(const ExportSettings& settings, const Log& log) {
    const fs::path output = under(settings.root, case_files::outputFolder);
    std::error_code error;
    if (!fs::is_directory(output, error)) {
        throw RunError("No output folder: " + output.string(), exitData);
    }
    // No run may write into the folder while the export reads it and writes its files.
    const FolderLock lock(output.string());
    const fs::path folder = under(settings.root, case_files::vtkFolder);
    if (const int removed = removeLeftovers(output, folder); removed > 0) {
        log.info("Removed %%i temporary %%s that a stopped export or run left in %%s", removed,
                 removed == 1 ? "file or folder" : "files or folders", output.string());
    }
    const RunOutput files(output.string(), log);
    const std::optional<RunSummaryRecord> summary = readRunSummary(files, output.string(), log);
    RunFolder run = openRun(settings, files, log);
    readRecordedRun(run);
    const EarlierExport earlier = earlierExport(output, folder, run.record);
    announceReplacement(earlier, run);
    ExportUnit unit(output, folder, log);

    std::vector<std::string> report;
    std::vector<VtkCollectionEntry> collection;
    const std::optional<VtkPolyData> measured = measuredPointsData(run);
    std::optional<HtmlReport> html;
    if (settings.html) {
        // The offset of the summary, else that of the import record.
        std::optional<double> latOffset = summary ? summary->latOffsetMs : std::nullopt;
        if (!summary && measured) {
            latOffset = std::get<std::vector<double>>(measured->fieldData.front().values).front();
        }
        html.emplace(settings.root, run.single, run.runLine,
                     run.record ? std::optional(run.record->started) : std::nullopt, latOffset);
    }
    for (int t : run.times) {
        const auto [findings, fromSummary] = findingsAt(run, summary, t);
        const std::string meshName = case_files::vtkMeshFile(t);
        const std::string loopsName = case_files::vtkLoopsFile(t);
        const std::string focalName = case_files::vtkFocalFile(t);
        const VtkPolyData mesh = meshData(run, t);
        unit.add(meshName, polyDataXml(mesh));
        report.push_back("Wrote " + (folder / meshName).string() + ": " +
                         counted(mesh.pointCount(), "point") + ", " +
                         (run.base.surface ? counted(mesh.polys.size(), "triangle")
                                           : std::string("as vertices")));

        unit.add(loopsName, polyDataXml(loopData(findings)));
        report.push_back("Wrote " + (folder / loopsName).string() + ": " +
                         counted(findings.loops.size(), "loop"));

        std::size_t arrows = 0;
        unit.add(focalName, polyDataXml(focalData(run, t, arrows)));
        report.push_back("Wrote " + (folder / focalName).string() + ": " +
                         counted(arrows, "focal arrow"));

        if (html) {
            html->addTime(t, mesh, nodeFile(run), findings, fromSummary);
        }
        collection.push_back({t, 0, "mesh", meshName});
        collection.push_back({t, 1, "loops", loopsName});
        collection.push_back({t, 2, "focal", focalName});

        if (const std::optional<VtkPolyData> sources = sourcesData(findings)) {
            const std::string sourcesName = case_files::vtkSourcesFile(t);
            unit.add(sourcesName, polyDataXml(*sources));
            report.push_back("Wrote " + (folder / sourcesName).string() + ": " +
                             counted(sources->pointCount(), "ranked source"));
            collection.push_back({t, 4, "sources", sourcesName});
        }

        if (measured) {
            const std::string pointsName = case_files::vtkPointsFile(t);
            unit.add(pointsName, polyDataXml(*measured));
            report.push_back("Wrote " + (folder / pointsName).string() + ": " +
                             counted(measured->pointCount(), "measured point"));
            collection.push_back({t, 3, "points", pointsName});
        }
    }
    if (!run.single && !settings.time) {
        unit.add(std::string(case_files::vtkCollection), collectionXml(collection));
        report.push_back("Wrote " + (folder / case_files::vtkCollection).string() + ": " +
                         counted(run.times.size(), "time step"));
    }
    std::string page;
    if (html) {
        page = html->page();
    }

    nlohmann::ordered_json head;
    head["schema"] = 1;
    head["program"] = "kavro-export";
    head["version"] = std::string(projectVersion);
    head["exported"] = utcNow();
    head["run"] = runOf(run.record);
    head["times"] = run.times;
    const std::vector<std::string> removed = unit.commit(earlier, html ? &page : nullptr, head);
    if (html) {
        report.push_back("Wrote " + run.out(std::string(case_files::htmlReport)).string() + ": " +
                         counted(run.times.size(), "analysed time"));
    }
    report.insert(report.end(), removed.begin(), removed.end());
    return report;
}
