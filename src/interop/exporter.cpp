#include "interop/exporter.h"

#include "core/caseFiles.h"
#include "core/error.h"
#include "core/numberFormat.h"
#include "core/systemError.h"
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
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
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
            ranking.sources.push_back({row.rank,
                                       row.kind,
                                       row.xyz,
                                       row.vertex,
                                       row.score,
                                       row.cycleShare,
                                       row.earliestMs,
                                       row.focalArrows,
                                       std::nullopt,
                                       {}});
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

// The measured points as kavro-import recorded them (input/import.json): their coordinates in the
// map, the system's names and LATs, and the LATs as analysed; the offset between the two as field
// data. Nothing when the case was not imported.
std::optional<VtkPolyData> measuredPointsData(const fs::path& root) {
    const fs::path file = root / case_files::inputFolder / case_files::importRecord;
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

std::string counted(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void writeWhole(const fs::path& path, const std::string& text, WriteReport& writes) {
    if (!writeWholeFile(path.string(), text, writes)) {
        throw RunError("Export stopped: " + path.string() + " could not be written", exitData);
    }
}

// The run line of the report and the cycle length of a single map, from the run record.
void readRecordedRun(RunFolder& run) {
    if (!run.files->recorded()) {
        return;
    }
    const std::optional<RunRecord> record = readRunRecord(run.output.string());
    if (!record) {
        return;
    }
    run.runLine = "Results of the run of " + record->started + " (" + record->status + ")";
    const nlohmann::json settings = nlohmann::json::parse(record->settings, nullptr, false);
    if (run.single && settings.is_object() && settings.contains("period") &&
        settings["period"].is_number()) {
        run.period = settings["period"].get<float>();
    }
}

} // namespace

std::vector<std::string> exportResults(const ExportSettings& settings, const Log& log) {
    const fs::path output = under(settings.root, case_files::outputFolder);
    std::error_code error;
    if (!fs::is_directory(output, error)) {
        throw RunError("No output folder: " + output.string(), exitData);
    }
    // No run may write into the folder while the export reads it and writes its files.
    const FolderLock lock(output.string());
    const RunOutput files(output.string(), log);
    const std::optional<RunSummaryRecord> summary = readRunSummary(files, output.string(), log);
    RunFolder run = openRun(settings, files, log);
    readRecordedRun(run);
    WriteReport writes(log);
    const fs::path folder = under(run.root, case_files::vtkFolder);
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
        throw RunError("Unable to create folder: " + folder.string() +
                           (error ? " (" + error.message() + ")" : std::string()),
                       exitData);
    }

    std::vector<std::string> report;
    std::vector<VtkCollectionEntry> collection;
    const std::optional<VtkPolyData> measured = measuredPointsData(run.root);
    std::optional<HtmlReport> html;
    if (settings.html) {
        // The offset of the summary, else that of the import record.
        std::optional<double> latOffset = summary ? summary->latOffsetMs : std::nullopt;
        if (!summary && measured) {
            latOffset = std::get<std::vector<double>>(measured->fieldData.front().values).front();
        }
        html.emplace(settings.root, run.single, run.runLine, latOffset);
    }
    for (int t : run.times) {
        const auto [findings, fromSummary] = findingsAt(run, summary, t);
        const std::string meshName = case_files::vtkMeshFile(t);
        const std::string loopsName = case_files::vtkLoopsFile(t);
        const std::string focalName = case_files::vtkFocalFile(t);
        const VtkPolyData mesh = meshData(run, t);
        writeWhole(folder / meshName, polyDataXml(mesh), writes);
        report.push_back("Wrote " + (folder / meshName).string() + ": " +
                         counted(mesh.pointCount(), "point") + ", " +
                         (run.base.surface ? counted(mesh.polys.size(), "triangle")
                                           : std::string("as vertices")));

        writeWhole(folder / loopsName, polyDataXml(loopData(findings)), writes);
        report.push_back("Wrote " + (folder / loopsName).string() + ": " +
                         counted(findings.loops.size(), "loop"));

        std::size_t arrows = 0;
        writeWhole(folder / focalName, polyDataXml(focalData(run, t, arrows)), writes);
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
            writeWhole(folder / sourcesName, polyDataXml(*sources), writes);
            report.push_back("Wrote " + (folder / sourcesName).string() + ": " +
                             counted(sources->pointCount(), "ranked source"));
            collection.push_back({t, 4, "sources", sourcesName});
        }

        if (measured) {
            const std::string pointsName = case_files::vtkPointsFile(t);
            writeWhole(folder / pointsName, polyDataXml(*measured), writes);
            report.push_back("Wrote " + (folder / pointsName).string() + ": " +
                             counted(measured->pointCount(), "measured point"));
            collection.push_back({t, 3, "points", pointsName});
        }
    }
    if (!run.single && !settings.time) {
        const fs::path file = folder / case_files::vtkCollection;
        writeWhole(file, collectionXml(collection), writes);
        report.push_back("Wrote " + file.string() + ": " + counted(run.times.size(), "time step"));
    }
    if (html) {
        const fs::path file = run.out(htmlReportFile);
        writeWhole(file, html->page(), writes);
        report.push_back("Wrote " + file.string() + ": " +
                         counted(run.times.size(), "analysed time"));
    }
    return report;
}
