#include "interop/runSummaryReader.h"

#include "core/caseFiles.h"
#include "core/error.h"
#include "interop/textInput.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using nlohmann::json;

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Reads the values of one summary: every failure names the file and the key, as
// "times[0].loops[2].cycle_ms".
class SummaryReader {
public:
    explicit SummaryReader(std::string file) : file_(std::move(file)) {}

    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        failIn(file_, where + " " + what + " (not a summary that kavro-engine writes)");
    }

    const json& member(const json& object, const std::string& where, const char* key) const {
        if (!object.is_object()) {
            fail(where.empty() ? "the document" : where, "is not an object");
        }
        const auto found = object.find(key);
        if (found == object.end()) {
            fail(join(where, key), "is missing");
        }
        return *found;
    }

    const json& array(const json& object, const std::string& where, const char* key) const {
        const json& value = member(object, where, key);
        if (!value.is_array()) {
            fail(join(where, key), "is not an array");
        }
        return value;
    }

    // A number, NaN for null.
    float number(const json& object, const std::string& where, const char* key) const {
        const json& value = member(object, where, key);
        if (value.is_null()) {
            return notANumber;
        }
        if (!value.is_number()) {
            fail(join(where, key), "is not a number");
        }
        return value.get<float>();
    }

    std::optional<float> optionalNumber(const json& object, const std::string& where,
                                        const char* key) const {
        const float value = number(object, where, key);
        return std::isnan(value) ? std::nullopt : std::optional<float>(value);
    }

    int integer(const json& object, const std::string& where, const char* key) const {
        const json& value = member(object, where, key);
        if (!value.is_number_integer() || value.get<long long>() < INT_MIN ||
            value.get<long long>() > INT_MAX) {
            fail(join(where, key), "is not a whole number");
        }
        return value.get<int>();
    }

    std::optional<int> optionalInteger(const json& object, const std::string& where,
                                       const char* key) const {
        if (member(object, where, key).is_null()) {
            return std::nullopt;
        }
        return integer(object, where, key);
    }

    std::string text(const json& object, const std::string& where, const char* key) const {
        const json& value = member(object, where, key);
        if (!value.is_string()) {
            fail(join(where, key), "is not a text");
        }
        return value.get<std::string>();
    }

    Xyz xyz(const json& object, const std::string& where) const {
        return {number(object, where, "x"), number(object, where, "y"), number(object, where, "z")};
    }

    // A place written as [x, y, z].
    Xyz triple(const json& value, const std::string& where) const {
        if (!value.is_array() || value.size() != 3) {
            fail(where, "is not a place [x, y, z]");
        }
        Xyz xyz{};
        for (std::size_t c = 0; c < 3; ++c) {
            if (value[c].is_null()) {
                xyz[c] = notANumber;
            } else if (value[c].is_number()) {
                xyz[c] = value[c].get<float>();
            } else {
                fail(where, "is not a place [x, y, z]");
            }
        }
        return xyz;
    }

    static std::string join(const std::string& where, const char* key) {
        return where.empty() ? std::string(key) : where + "." + key;
    }
    static std::string item(const std::string& where, std::size_t k) {
        return where + "[" + std::to_string(k) + "]";
    }
    // Every item of the array `key` of `object`, each read by `read(item, where it is)`.
    template <typename Read>
    auto items(const json& object, const std::string& where, const char* key, Read read) const {
        const std::string at = join(where, key);
        const json& list = array(object, where, key);
        std::vector<decltype(read(list, at))> out;
        out.reserve(list.size());
        for (std::size_t k = 0; k < list.size(); ++k) {
            out.push_back(read(list[k], item(at, k)));
        }
        return out;
    }

    SummaryLoop loop(const json& value, const std::string& where) const {
        SummaryLoop loop;
        loop.centre = xyz(member(value, where, "centre"), join(where, "centre"));
        loop.amount = integer(value, where, "amount");
        loop.variance = number(value, where, "variance");
        loop.intervar = number(value, where, "intervar");
        loop.lengthMm = number(value, where, "length_mm");
        loop.phaseSpanMs = number(value, where, "phase_span_ms");
        loop.cycleMs = optionalNumber(value, where, "cycle_ms");
        loop.rank = optionalInteger(value, where, "rank");
        loop.nodes = items(value, where, "nodes", [&](const json& node, const std::string& at) {
            return SummaryLoopNode{integer(node, at, "node"),
                                   optionalInteger(node, at, "mesh_vertex"), xyz(node, at),
                                   number(node, at, "phase_ms")};
        });
        return loop;
    }

    SummaryFocalPoint focalPoint(const json& value, const std::string& where) const {
        return {integer(value, where, "point"), optionalInteger(value, where, "mesh_vertex"),
                xyz(value, where), integer(value, where, "arrows")};
    }

    SummarySource source(const json& value, const std::string& where, std::size_t loops) const {
        SummarySource source;
        source.rank = integer(value, where, "rank");
        source.kind = text(value, where, "kind");
        if (source.kind != "focal" && source.kind != "circuit") {
            fail(join(where, "kind"), "is \"" + source.kind + "\", not focal or circuit");
        }
        source.xyz = xyz(value, where);
        source.vertex = integer(value, where, "vertex");
        source.score = number(value, where, "score");
        source.cycleShare = number(value, where, "cycle_share");
        source.earliestMs = number(value, where, "earliest_ms");
        source.focalArrows = integer(value, where, "focal_arrows");
        source.loop = optionalInteger(value, where, "loop");
        if (source.loop && (*source.loop < 0 || static_cast<std::size_t>(*source.loop) >= loops)) {
            fail(join(where, "loop"), std::to_string(*source.loop) + " is not one of the " +
                                          std::to_string(loops) + " loops of its time");
        }
        source.path = items(value, where, "path", [&](const json& place, const std::string& at) {
            return triple(place, at);
        });
        return source;
    }

    // "top_source", "sources", "answer" and "fields" of `object` (the document of a single map,
    // an entry of "times" of a time series).
    SummaryRanking ranking(const json& object, const std::string& where, std::size_t loops) const {
        SummaryRanking ranking;
        ranking.sources =
            items(object, where, "sources",
                  [&](const json& one, const std::string& at) { return source(one, at, loops); });
        ranking.answer = text(object, where, "answer");
        const std::string fieldsAt = join(where, "fields");
        const json& fields = member(object, where, "fields");
        const std::string times = text(fields, fieldsAt, "times");
        if (times != "plain" && times != "periodic") {
            fail(join(fieldsAt, "times"), "is \"" + times + "\", not plain or periodic");
        }
        ranking.periodic = times == "periodic";
        ranking.cycleLengthMs = number(fields, fieldsAt, "cycle_length_ms");
        ranking.warnings =
            items(fields, fieldsAt, "warnings", [&](const json& warning, const std::string& at) {
                if (!warning.is_string()) {
                    fail(at, "is not a text");
                }
                return warning.get<std::string>();
            });
        const std::string lineAt = join(fieldsAt, "early_meets_late");
        const json& line = member(fields, fieldsAt, "early_meets_late");
        if (!line.is_null()) {
            ranking.earlyMeetsLate = SummaryEarlyMeetsLate{
                integer(line, lineAt, "pairs"),    integer(line, lineAt, "all_pairs"),
                number(line, lineAt, "length_mm"), xyz(line, lineAt),
                number(line, lineAt, "span_ms"),   text(line, lineAt, "reading")};
        }
        return ranking;
    }

    SummaryTime time(const json& value, const std::string& where) const {
        SummaryTime time;
        time.time = integer(value, where, "time");
        time.loopCount = integer(value, where, "loop_count");
        time.focalPointCount = integer(value, where, "focal_point_count");
        time.focalArrowCount = integer(value, where, "focal_arrow_count");
        time.loops = items(value, where, "loops",
                           [&](const json& one, const std::string& at) { return loop(one, at); });
        time.focalPoints =
            items(value, where, "focal_points",
                  [&](const json& one, const std::string& at) { return focalPoint(one, at); });
        if (value.contains("sources")) {
            time.ranking = ranking(value, where, time.loops.size());
        }
        return time;
    }

    RunSummaryRecord record(const json& document, int schema) const {
        RunSummaryRecord record;
        record.schema = schema;
        const json& input = member(document, "", "input");
        const json& offset = member(input, "input", "lat_offset_ms");
        if (offset.is_number()) {
            record.latOffsetMs = offset.get<double>();
        } else if (!offset.is_null()) {
            fail("input.lat_offset_ms", "is not a number");
        }
        record.times = items(document, "", "times",
                             [&](const json& one, const std::string& at) { return time(one, at); });
        // A single map's fields stage: its keys at the top, for the time fields.time.
        if (document.contains("sources")) {
            const int t = integer(member(document, "", "fields"), "fields", "time");
            auto entry = std::find_if(record.times.begin(), record.times.end(),
                                      [&](const SummaryTime& time) { return time.time == t; });
            if (entry == record.times.end()) {
                fail("fields.time", std::to_string(t) + " is not one of the analysed times");
            }
            entry->ranking = ranking(document, "", entry->loops.size());
        }
        return record;
    }

private:
    std::string file_;
};

std::string readWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        throw RunError("Unable to read file: " + file, exitData);
    }
    return text.str();
}

} // namespace

const SummaryTime* RunSummaryRecord::find(int t) const {
    for (const SummaryTime& time : times) {
        if (time.time == t) {
            return &time;
        }
    }
    return nullptr;
}

std::optional<RunSummaryRecord> readRunSummary(const RunOutput& files, const std::string& folder,
                                               const Log& log) {
    const std::string name(case_files::summaryFile);
    const std::string shown = (std::filesystem::path(folder) / name).string();
    if (!files.has(name)) {
        log.warning("%%s is missing, as in a folder of an earlier version of KAVRO: the findings "
                    "shown are those of the result files",
                    shown);
        return std::nullopt;
    }
    const std::string file = files.path(name);
    json document;
    try {
        document = json::parse(readWhole(file));
    } catch (const json::parse_error& error) {
        failIn(file, std::string("not JSON (") + error.what() + ")");
    }
    const SummaryReader reader(file);
    const int schema = reader.integer(document, "", "schema");
    if (schema == 1) {
        log.warning("%%s is of schema 1, from an earlier version of KAVRO (without the answer, "
                    "the ranks of the loops and the LAT offset): the findings shown are those of "
                    "the result files",
                    file);
        return std::nullopt;
    }
    if (schema < 1) {
        reader.fail("schema", std::to_string(schema) + " is not a schema of summary.json");
    }
    return reader.record(document, schema);
}
