#include "interop/importer.h"

#include "core/arrays.h"
#include "core/caseFiles.h"
#include "core/error.h"
#include "core/geometry.h"
#include "core/numberFormat.h"
#include "core/numeric.h"
#include "core/platform/newFile.h"
#include "core/spatialGrid.h"
#include "core/systemError.h"
#include "core/version.h"
#include "input/pointFiles.h"
#include "interop/cartoMesh.h"
#include "interop/pointTable.h"
#include "interop/textInput.h"
#include "log/log.h"
#include "output/folderLock.h"
#include "output/outputFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The value the engine reads back from the text that is written for `value`.
float engineValue(double value) {
    float read = 0;
    parseFloat(formatNumber(static_cast<float>(value)), read);
    return read;
}

void checkName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
        throw RunError("Option --name: '" + printableToken(name) +
                           "' is not a plain file name for the map inside ROOT/" +
                           std::string(case_files::inputFolder) + "/",
                       exitUsage);
    }
}

void createFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
        throw RunError("Unable to create folder: " + folder.string() +
                           (error ? " (" + error.message() + ")" : std::string()),
                       exitData);
    }
}

bool existsHere(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The folders on the way to `folder` that do not exist yet, `folder` included, outermost first.
std::vector<fs::path> missingFolders(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path p = folder; !p.empty() && !existsHere(p); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) {
            break;
        }
    }
    std::reverse(missing.begin(), missing.end());
    return missing;
}

constexpr std::string_view stagingPrefix = "input.tmp-";

// The files of an import, written as one unit. Each is first written whole into a temporary
// folder beside input/ (ROOT/input.tmp-XXXXXXXXXXXX, inside ROOT so that a rename moves it into
// input/); only when all are complete are they renamed into input/, in the order they were
// added. Before the renames every earlier file of those names gets a link (or a copy) in the
// temporary folder, so that a rename that fails puts back the files already renamed. A failure
// at any step leaves input/ as it was and removes every folder and file the import created:
// the temporary folder, input/, the lock file, output/ and ROOT.
class CaseWrite {
public:
    CaseWrite(const fs::path& root, const Log& log)
        : root_(root), input_(root / case_files::inputFolder), log_(log), report_(log) {}
    ~CaseWrite() {
        if (!done_) {
            undo();
        }
    }
    CaseWrite(const CaseWrite&) = delete;
    CaseWrite& operator=(const CaseWrite&) = delete;

    // Creates ROOT/output where it is missing, takes its lock (held until the object goes),
    // removes the temporary folders of imports that were killed and opens a new one.
    void begin() {
        const fs::path output = root_ / case_files::outputFolder;
        created_ = missingFolders(output);
        createFolder(output);
        lockFile_ = output / FolderLock::fileName;
        lockFileCreated_ = !existsHere(lockFile_);
        lock_.emplace(output.string());
        removeLeftovers();
        staging_ = createTemporaryFolder(root_, stagingPrefix);
    }

    // Writes `text` as the file `name` of the temporary folder.
    void add(const std::string& name, const std::string& text) {
        if (!writeWholeFile((staging_ / name).string(), text, report_)) {
            throw stopped(name);
        }
        names_.push_back(name);
    }

    // Renames the files into input/.
    void commit() {
        // A rename replaces a file whatever its mode: a file the user made read-only is left
        // as it is, as every file of KAVRO is, before anything is renamed.
        for (const std::string& name : names_) {
            const fs::path target = input_ / name;
            std::error_code error;
            const fs::file_status status = fs::status(target, error);
            constexpr fs::perms anyWrite =
                fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
            if (fs::is_regular_file(status) &&
                (status.permissions() & anyWrite) == fs::perms::none) {
                report_.failed(target.string(), systemReason(EACCES));
                throw stopped(name);
            }
        }
        if (!existsHere(input_)) {
            createFolder(input_);
            inputCreated_ = true;
        }
        const fs::path before = staging_ / "before";
        createFolder(before);
        std::vector<bool> hadEarlier;
        for (const std::string& name : names_) {
            hadEarlier.push_back(keepEarlier(name, before / name));
        }
        for (std::size_t k = 0; k < names_.size(); ++k) {
            const fs::path target = input_ / names_[k];
            const int error =
                platform::replaceFile((staging_ / names_[k]).string(), target.string());
            if (error == 0) {
                continue;
            }
            report_.failed(target.string(), systemReason(error));
            bool restored = true;
            for (std::size_t j = k; j-- > 0;) {
                restored =
                    putBack(input_ / names_[j], before / names_[j], hadEarlier[j]) && restored;
            }
            if (!restored) {
                keepStaging_ = true;
                throw RunError("Import stopped: " + target.string() +
                                   " could not be written, and not every earlier file of " +
                                   input_.string() +
                                   " could be put back: their earlier "
                                   "versions are in " +
                                   before.string(),
                               exitData);
            }
            throw stopped(names_[k]);
        }
        done_ = true;
        std::error_code ignored;
        fs::remove_all(staging_, ignored);
    }

private:
    RunError stopped(const std::string& name) const {
        return RunError("Import stopped: " + (input_ / name).string() +
                            " could not be written; the case folder is left as it was",
                        exitData);
    }

    // Keeps the earlier file `name` of input/ as `kept`, a link to it where the file system
    // allows one, else a copy. Returns whether there was an earlier file.
    bool keepEarlier(const std::string& name, const fs::path& kept) {
        const fs::path target = input_ / name;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(target, error);
        if (!fs::exists(status) || fs::is_directory(status)) {
            // A folder is no earlier file: the rename onto it fails and changes nothing.
            return false;
        }
        if (fs::is_symlink(status)) {
            fs::copy_symlink(target, kept, error);
        } else {
            fs::create_hard_link(target, kept, error);
            if (error) {
                error.clear();
                fs::copy_file(target, kept, error);
            }
        }
        if (error) {
            report_.failed(target.string(),
                           "its earlier version could not be kept: " + error.message());
            throw stopped(name);
        }
        return true;
    }

    // Puts the earlier file back over `target`, or removes `target` where there was none.
    bool putBack(const fs::path& target, const fs::path& kept, bool hadEarlier) {
        if (hadEarlier) {
            const int error = platform::replaceFile(kept.string(), target.string());
            if (error != 0) {
                log_.error("Unable to put back the earlier %%s (%%s)", target.string(),
                           systemReason(error));
            }
            return error == 0;
        }
        std::error_code error;
        fs::remove(target, error);
        if (error) {
            log_.error("Unable to remove %%s (%%s)", target.string(), error.message());
        }
        return !error;
    }

    // Temporary folders of imports killed before they ended (only with the lock held).
    void removeLeftovers() const {
        static const std::regex leftover(std::string(stagingPrefix) + "[a-z0-9]{12}");
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(root_, error)) {
            std::error_code ignored;
            if (!entry.is_symlink(ignored) && entry.is_directory(ignored) &&
                std::regex_match(entry.path().filename().string(), leftover)) {
                fs::remove_all(entry.path(), ignored);
            }
        }
    }

    // What the import created, removed in the reverse order; only empty folders go.
    void undo() {
        std::error_code ignored;
        if (!staging_.empty() && !keepStaging_) {
            fs::remove_all(staging_, ignored);
        }
        if (inputCreated_) {
            fs::remove(input_, ignored);
        }
        lock_.reset();
        if (lockFileCreated_) {
            fs::remove(lockFile_, ignored);
        }
        for (auto folder = created_.rbegin(); folder != created_.rend(); ++folder) {
            fs::remove(*folder, ignored);
        }
    }

    fs::path root_;
    fs::path input_;
    const Log& log_;
    WriteReport report_;
    std::vector<fs::path> created_;
    fs::path lockFile_;
    bool lockFileCreated_ = false;
    std::optional<FolderLock> lock_;
    fs::path staging_;
    bool keepStaging_ = false;
    bool inputCreated_ = false;
    std::vector<std::string> names_;
    bool done_ = false;
};

std::string pointLine(std::size_t index, const std::array<float, 3>& xyz, float value) {
    std::string line = std::to_string(index) + " : ";
    for (float c : xyz) {
        appendNumber(line, c);
        line += ' ';
    }
    appendNumber(line, value);
    line += '\n';
    return line;
}

const char* offsetKind(LatOffset::Kind kind) {
    switch (kind) {
    case LatOffset::Kind::Fixed:
        return "fixed";
    case LatOffset::Kind::Auto:
        return "auto";
    case LatOffset::Kind::None:
        break;
    }
    return "none";
}

// A number as the map file writes it (six significant digits), as a JSON number.
nlohmann::ordered_json asWritten(float value) {
    return nlohmann::ordered_json::parse(formatNumber(value));
}

// input/import.json: what the import read, what it added to the LATs and, for each point of the
// map, the system's name and LAT, so that results can be taken back to the system's reference.
std::string importRecordText(const ImportSettings& settings, const ImportSummary& summary,
                             const std::vector<MapPoint>& points,
                             const std::vector<std::array<float, 3>>& written) {
    nlohmann::ordered_json record;
    record["schema"] = 1;
    record["program"] = "kavro-import";
    record["version"] = std::string(projectVersion);
    record["mesh_file"] = settings.meshFile;
    record["points_file"] = settings.pointsFile;
    record["map_file"] = settings.name;
    record["lat_offset"] = offsetKind(settings.latOffset.kind);
    record["lat_offset_ms"] = summary.latOffset;
    record["points_read"] = summary.pointsRead;
    record["points_kept"] = summary.pointsKept;
    record["points_dropped"] = summary.pointsDropped;
    record["mesh_vertices"] = summary.vertices;
    record["visible_triangles"] = summary.visibleTriangles;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const MapPoint& p = points[i];
        list.push_back({{"index", i},
                        {"name", p.name},
                        {"table_line", p.line},
                        {"x", asWritten(written[i][0])},
                        {"y", asWritten(written[i][1])},
                        {"z", asWritten(written[i][2])},
                        {"lat_ms", p.lat}});
    }
    record["points"] = std::move(list);
    // Names and paths are UTF-8 by now; a byte of a path that is not becomes U+FFFD rather than
    // stopping the import.
    return record.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

double median(std::vector<float> values) {
    if (values.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) {
        return values[middle];
    }
    return (static_cast<double>(values[middle - 1]) + static_cast<double>(values[middle])) / 2.0;
}

// Distance from every point to its nearest vertex. The cell edge of the index starts at the
// mean vertex spacing of a surface spread over the bounding box; the index widens it as needed.
std::vector<float> nearestDistances(const Array2D<float>& vertices,
                                    const std::vector<std::array<float, 3>>& points) {
    float low = std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::lowest();
    for (int i = 0; i < vertices.rows(); ++i) {
        for (int k = 0; k < 3; ++k) {
            low = std::min(low, vertices[i][k]);
            high = std::max(high, vertices[i][k]);
        }
    }
    const double extent = std::max(0.0, static_cast<double>(high) - static_cast<double>(low));
    const double cell = extent / std::sqrt(std::max(1.0, static_cast<double>(vertices.rows())));
    const SpatialGrid grid(vertices, vertices.rows(), static_cast<float>(std::max(cell, 1e-3)));
    std::vector<float> distances;
    distances.reserve(points.size());
    for (const auto& p : points) {
        const int nearest = grid.nearest(p.data(), std::numeric_limits<float>::infinity());
        if (nearest >= 0) {
            distances.push_back(euclideanDistance(p.data(), vertices[nearest]));
        }
    }
    return distances;
}

// Results already in the output folder were computed from the input this import replaces.
void warnAboutEarlierResults(const std::filesystem::path& output, const Log& log) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(output, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name != FolderLock::fileName &&
            name.find(".tmp-") == std::string::npos) {
            names.push_back(name);
        }
    }
    if (names.empty()) {
        return;
    }
    std::sort(names.begin(), names.end());
    std::string some = names[0];
    if (names.size() > 1) {
        some += ", " + names[1] + (names.size() > 2 ? ", ..." : "");
    }
    log.warning("%%s holds %%i files of an earlier analysis (%%s): they belong to the input "
                "before this import; run the engine again",
                output.string(), static_cast<int>(names.size()), some);
}

} // namespace

LatOffset parseLatOffset(std::string_view text) {
    const std::string_view value = trimBlanks(text);
    if (value == "auto") {
        return {LatOffset::Kind::Auto, 0};
    }
    double ms = 0;
    if (!parseDouble(value, ms) || !std::isfinite(ms)) {
        throw RunError("Option --lat-offset: '" + printableToken(text) +
                           "' is neither a number of milliseconds nor auto",
                       exitUsage);
    }
    return {LatOffset::Kind::Fixed, ms};
}

ImportSummary importCase(const ImportSettings& settings, const Log& log) {
    checkName(settings.name);
    const CartoMesh mesh = readCartoMesh(settings.meshFile);
    const PointTable table = readPointTable(settings.pointsFile);
    if (table.rows == 0) {
        failIn(settings.pointsFile, "no point rows under the header");
    }
    if (table.points.empty()) {
        failIn(settings.pointsFile,
               "every point has the LAT -10000 (no annotation): there is nothing to analyse");
    }
    if (table.recodedNames > 0) {
        const auto first =
            std::find_if(table.points.begin(), table.points.end(),
                         [&](const MapPoint& p) { return p.line == table.firstRecodedLine; });
        log.warning("%%s, line %%i: the point name '%%s' is not UTF-8 and is read as "
                    "Windows-1252 (Latin-1), the encoding of exports written on Windows (%%s "
                    "in all)",
                    settings.pointsFile, table.firstRecodedLine, first->name,
                    std::to_string(table.recodedNames) +
                        (table.recodedNames == 1 ? " name" : " names"));
    }

    ImportSummary summary;
    summary.pointsRead = table.rows;
    summary.pointsKept = static_cast<int>(table.points.size());
    summary.pointsDropped = table.dropped;
    summary.vertices = static_cast<int>(mesh.vertices.size());
    summary.visibleTriangles = static_cast<int>(mesh.triangles.size());
    summary.hiddenTriangles = mesh.hiddenTriangles;

    double earliest = table.points.front().lat;
    for (const MapPoint& p : table.points) {
        earliest = std::min(earliest, p.lat);
    }
    summary.autoOffset = 0.0 - earliest;
    switch (settings.latOffset.kind) {
    case LatOffset::Kind::None:
        summary.latOffset = 0;
        break;
    case LatOffset::Kind::Fixed:
        summary.latOffset = settings.latOffset.ms;
        break;
    case LatOffset::Kind::Auto:
        summary.latOffset = summary.autoOffset;
        break;
    }

    const std::string meshName = case_files::meshFile(summary.pointsKept);
    if (settings.name == meshName || settings.name == case_files::meshTriangles) {
        throw RunError("Option --name: '" + settings.name +
                           "' would overwrite the mesh file of the case; choose another name",
                       exitUsage);
    }
    if (settings.name == case_files::importRecord) {
        throw RunError("Option --name: '" + settings.name +
                           "' would overwrite the record of the import; choose another name",
                       exitUsage);
    }

    // The map, with the values exactly as the engine will read them.
    std::vector<std::array<float, 3>> pointCoords;
    std::string mapText;
    summary.latMin = std::numeric_limits<double>::infinity();
    summary.latMax = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < table.points.size(); ++i) {
        const MapPoint& p = table.points[i];
        const double shifted = p.lat + summary.latOffset;
        if (!(std::fabs(shifted) <= static_cast<double>(std::numeric_limits<float>::max()))) {
            failIn(settings.pointsFile, "a LAT plus the offset lies outside the range of numbers");
        }
        const float lat = engineValue(shifted);
        pointCoords.push_back({engineValue(p.x), engineValue(p.y), engineValue(p.z)});
        mapText += pointLine(i, pointCoords.back(), lat);
        summary.latMin = std::min(summary.latMin, static_cast<double>(lat));
        summary.latMax = std::max(summary.latMax, static_cast<double>(lat));
        if (lat < 0.0f) {
            ++summary.negativeLats;
        }
    }

    Array2D<float> vertices(summary.vertices, 3, 0.0f);
    std::string meshText;
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        const int row = static_cast<int>(v);
        for (int k = 0; k < 3; ++k) {
            vertices[row][k] = engineValue(mesh.vertices[v][static_cast<std::size_t>(k)]);
        }
        meshText += pointLine(v, {vertices[row][0], vertices[row][1], vertices[row][2]}, -1.0f);
    }
    std::string trianglesText;
    for (const auto& t : mesh.triangles) {
        trianglesText +=
            std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
    }
    summary.medianDistance = median(nearestDistances(vertices, pointCoords));

    const fs::path root(settings.root);
    const fs::path input = root / case_files::inputFolder;
    summary.mapFile = (input / settings.name).string();
    summary.meshFile = (input / meshName).string();
    summary.trianglesFile = (input / case_files::meshTriangles).string();
    const std::string recordText = importRecordText(settings, summary, table.points, pointCoords);
    // The engine reads ROOT/input while it holds the output folder: no file of a case in use is
    // replaced.
    CaseWrite write(root, log);
    write.begin();
    write.add(settings.name, mapText);
    write.add(meshName, meshText);
    write.add(std::string(case_files::meshTriangles), trianglesText);
    // The record last: it describes the files before it.
    write.add(std::string(case_files::importRecord), recordText);
    write.commit();
    warnAboutEarlierResults(root / case_files::outputFolder, log);

    if (summary.negativeLats > 0) {
        log.warning("%%i of %%i points have a negative LAT (earliest %%s ms); the analysis drops "
                    "negative times on the mesh: --lat-offset auto would add %%s ms",
                    summary.negativeLats, summary.pointsKept,
                    formatNumber(static_cast<float>(summary.latMin)),
                    formatNumber(static_cast<float>(summary.autoOffset)));
    }
    return summary;
}

std::vector<std::string> summaryLines(const ImportSummary& s) {
    const auto number = [](double value) { return formatNumber(static_cast<float>(value)); };
    return {
        "Points read       : " + std::to_string(s.pointsRead),
        "Points kept       : " + std::to_string(s.pointsKept),
        "Points dropped    : " + std::to_string(s.pointsDropped) + " (LAT -10000, no annotation)",
        "Mesh vertices     : " + std::to_string(s.vertices),
        "Visible triangles : " + std::to_string(s.visibleTriangles) + " (" +
            std::to_string(s.hiddenTriangles) + " hidden)",
        "LAT offset        : " + number(s.latOffset) + " ms (added to every LAT)",
        "LAT range         : " + number(s.latMin) + " to " + number(s.latMax) + " ms (as written)",
        "Median distance   : " + number(s.medianDistance) +
            " (from a point to the nearest mesh vertex)",
        "Map file          : " + s.mapFile,
        "Mesh file         : " + s.meshFile,
        "Triangles file    : " + s.trianglesFile,
    };
}

std::string shellWord(const std::string& text) {
    const bool safe = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-.,/:=+@%").find(c) != std::string_view::npos;
    });
    if (safe) {
        return text;
    }
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string engineCommand(const ImportSettings& settings, const ImportSummary& summary) {
    // The export is CARTO's: --mode 1 applies its search ranges.
    return "kavro-engine --aop " + std::to_string(summary.pointsKept) + " --mode 1 --root " +
           shellWord(settings.root) + " --latfile " + shellWord(settings.name);
}

int cycleAboveRange(const ImportSummary& summary) {
    const double range = summary.latMax - summary.latMin;
    // The smallest multiple of 10 ms above the range.
    return (truncToInt(range / 10.0) + 1) * 10;
}

std::vector<std::string> cycleLengthHint(const ImportSummary& summary) {
    const auto number = [](double value) { return formatNumber(static_cast<float>(value)); };
    return {"For a reentrant tachycardia CYCLE_LENGTH is its cycle length. For a focal or PVC map",
            "give a cycle longer than the LAT range of " + number(summary.latMax - summary.latMin) +
                " ms, for example --period " + std::to_string(cycleAboveRange(summary)) +
                ": the analysis then reads",
            "the map as one beat (unless its earliest and latest activations meet along a front),",
            "and a shorter cycle would fold the latest activations onto the earliest and show a",
            "circuit that is not there."};
}
