#include "input/pointFiles.h"

#include "core/error.h"
#include "input/inputFile.h"
#include "input/lineCount.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr int maxTimesPerLine = seriesLength - 1;
constexpr std::size_t maxTokenShown = 40;

// Spaces and tabs separate the tokens of a line; a run of them counts as one separator.
constexpr std::string_view blanks = " \t";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// What a number of a line stands for: a coordinate must be finite, a time may also be NaN (no
// activation) or infinite.
enum class Value { coordinate, time };

// Whether `token` as a whole is a number of the forms a line's numbers take.
bool isNumber(std::string_view token) {
    if (token.empty()) {
        return false;
    }
    const std::string text(token);
    char* end = nullptr;
    std::strtof(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// The token that the first two characters of `line` are part of (as they are two, there is at
// most one), or nothing when both are blanks.
std::string_view tokenAtStart(std::string_view line) {
    const std::size_t begin = std::min(line.find_first_not_of(blanks), line.size());
    if (begin >= 2) {
        return {};
    }
    const std::size_t end = std::min(line.find_first_of(blanks, begin), line.size());
    return line.substr(begin, end - begin);
}

// Where the numbers of `line` start: after the first " : ", else after the first colon with a
// space or tab on each side, else after the first two characters. Nothing when those two
// characters belong to a number (as in a line of plain numbers, "29.173 -29.988 76.449 0.0"):
// cut, it would give a wrong but valid number (".173"), or drop a whole one.
std::optional<std::size_t> numbersStart(std::string_view line) {
    const std::size_t separator = line.find(" : ");
    if (separator != std::string_view::npos) {
        return separator + 3;
    }
    for (std::size_t colon = line.find(':', 1); colon != std::string_view::npos;
         colon = line.find(':', colon + 1)) {
        if (colon + 1 < line.size() && isBlank(line[colon - 1]) && isBlank(line[colon + 1])) {
            return colon + 2;
        }
    }
    if (isNumber(tokenAtStart(line))) {
        return std::nullopt;
    }
    return 2;
}

class LineParser {
public:
    // `form` is the form of a whole line, for the message about a line without a label.
    LineParser(const std::string& file, int lineNumber, std::string_view line, const char* form)
        : file_(file), lineNumber_(lineNumber) {
        // White space at the end of the line (a carriage return included) is not a token.
        const std::size_t last = line.find_last_not_of(" \t\r");
        line = last == std::string_view::npos ? std::string_view{} : line.substr(0, last + 1);
        const std::optional<std::size_t> start = numbersStart(line);
        if (!start) {
            throw RunError("Missing label in file " + file_ + ", line " +
                               std::to_string(lineNumber_) + ": expected the form \"" + form +
                               "\", but the line starts with the number '" +
                               printableToken(tokenAtStart(line)) + "'",
                           exitData);
        }
        rest_ = line.substr(std::min(*start, line.size()));
        skipBlanks();
    }

    // The next number of the line. On a line without one the last number is read again; a line
    // without any number stops the run (as the token '').
    float nextValue(Value kind) {
        if (rest_.empty() && numbersRead_ > 0) {
            return last_;
        }
        const std::size_t end = std::min(rest_.find_first_of(blanks), rest_.size());
        last_ = convert(rest_.substr(0, end), kind);
        ++numbersRead_;
        rest_.remove_prefix(end);
        skipBlanks();
        return last_;
    }

    // Whether a further number follows on the line.
    bool hasMore() const { return !rest_.empty(); }

    // The numbers of the line read so far, each counted once however often it was read again.
    int numbersRead() const { return numbersRead_; }

private:
    void skipBlanks() {
        rest_.remove_prefix(std::min(rest_.find_first_not_of(blanks), rest_.size()));
    }

    // The whole token as a float: decimal (with an exponent), hexadecimal, infinity and
    // not-a-number forms, with an optional sign. Anything else, a number beyond the float range,
    // or a coordinate that is not finite, stops the run.
    float convert(std::string_view token, Value kind) const {
        const std::string text(token);
        char* end = nullptr;
        errno = 0;
        const float value = std::strtof(text.c_str(), &end);
        // strtof skips white space before a number; in a token it is part of the token.
        const bool whole = !text.empty() &&
                           std::isspace(static_cast<unsigned char>(text[0])) == 0 &&
                           end == text.c_str() + text.size();
        const bool overflow = errno == ERANGE && std::isinf(value);
        if (!whole || overflow) {
            throw RunError("Invalid number '" + printableToken(token) + "' in file " + file_ +
                               ", line " + std::to_string(lineNumber_),
                           exitData);
        }
        if (kind == Value::coordinate && !std::isfinite(value)) {
            throw RunError("Invalid coordinate '" + printableToken(token) + "' in file " + file_ +
                               ", line " + std::to_string(lineNumber_) +
                               ": a coordinate must be a finite number",
                           exitData);
        }
        return value;
    }

    const std::string& file_;
    int lineNumber_;
    std::string_view rest_;
    float last_ = 0.0f;
    int numbersRead_ = 0;
};

// The numbers of a line the caller uses (a line with fewer reads its last number again for the
// missing ones): "four" for point lines, "three" for mesh lines; and the form of a whole line.
struct UsedNumbers {
    int count;
    const char* word;
    const char* form;
};
constexpr UsedNumbers mapNumbers{4, "four", "k : x y z t"};
constexpr UsedNumbers seriesNumbers{4, "four", "k : x y z t1 t2 ..."};
constexpr UsedNumbers meshNumbers{3, "three", "k : x y z t"};

// "1 line", "2 lines".
std::string lineCount(int n) {
    return std::to_string(n) + (n == 1 ? " line" : " lines");
}

// Reads at most `count` lines of `file`, handing each to `parseLine(parser, row)`. Returns the
// number of lines read (0 if the file cannot be opened).
template <typename ParseLine>
int readPointLines(const std::string& file, int count, UsedNumbers used, const Log& log,
                   ParseLine parseLine) {
    InputFile in(file);
    if (!in.isOpen()) {
        log.error("%%s", in.unableToOpen());
        return 0;
    }
    int n = 0;
    int total = 0;
    int shortLines = 0;
    int firstShort = 0;
    std::string line;
    while (in.nextLine(line)) {
        ++total;
        if (n < count) {
            LineParser parser(file, n + 1, line, used.form);
            parseLine(parser, n);
            ++n;
            if (parser.numbersRead() < used.count && shortLines++ == 0) {
                firstShort = n;
            }
        }
    }
    if (shortLines > 0) {
        log.warning("File %%s: fewer than %%s numbers on %%s (the first is line %%i); the last "
                    "number of such a line is read again for the missing ones",
                    file, used.word, lineCount(shortLines), firstShort);
    }
    if (total > n) {
        log.warning("File %%s holds %%i lines; only the first %%i are read", file, total, n);
    }
    return n;
}

} // namespace

std::string printableToken(std::string_view token) {
    std::string shown;
    for (char c : token.substr(0, maxTokenShown)) {
        const auto byte = static_cast<unsigned char>(c);
        shown.push_back(byte < 0x20 || byte >= 0x7f ? '?' : c);
    }
    if (token.size() > maxTokenShown) {
        shown += "...";
    }
    return shown;
}

namespace {

PointsRead<MapPoints> readMapLines(const std::string& file, int count, UsedNumbers used,
                                   const Log& log) {
    const int rows = std::max(count, 0);
    PointsRead<MapPoints> read{
        MapPoints{create2dArrayFloat(rows, 3, -1.0f), createArrayFloat(rows, -1.0f)}};
    MapPoints& map = read.points;
    read.linesRead = readPointLines(file, rows, used, log, [&](LineParser& parser, int row) {
        for (int c = 0; c < 3; ++c) {
            map.coords[row][c] = parser.nextValue(Value::coordinate);
        }
        map.times[static_cast<std::size_t>(row)] = parser.nextValue(Value::time);
    });
    log.info("# Nodes parsed: %%i", read.linesRead);
    return read;
}

} // namespace

PointsRead<MapPoints> readMapPoints(const std::string& file, int count, const Log& log) {
    return readMapLines(file, count, mapNumbers, log);
}

PointsRead<MapPoints> readMeshPoints(const std::string& file, int count, const Log& log) {
    return readMapLines(file, count, meshNumbers, log);
}

PointsRead<SeriesPoints> readSeriesPoints(const std::string& file, int count, const Log& log) {
    const int rows = std::max(count, 0);
    PointsRead<SeriesPoints> read{SeriesPoints{create2dArrayFloat(rows, 3, -1.0f),
                                               create2dArrayFloat(rows, seriesLength, -1.0f)}};
    SeriesPoints& series = read.points;
    int linesCut = 0;
    read.linesRead =
        readPointLines(file, rows, seriesNumbers, log, [&](LineParser& parser, int row) {
            for (int c = 0; c < 3; ++c) {
                series.coords[row][c] = parser.nextValue(Value::coordinate);
            }
            // At least one time (the last coordinate again on a line without one), then every
            // further number of the line.
            int slot = 0;
            do {
                const float time = parser.nextValue(Value::time);
                if (slot < maxTimesPerLine) {
                    series.series[row][slot] = time;
                }
                ++slot;
            } while (parser.hasMore());
            if (slot > maxTimesPerLine) {
                ++linesCut;
            }
        });
    if (linesCut > 0) {
        log.warning("File %%s: more than %%i activation times on %%s; the later times are dropped",
                    file, maxTimesPerLine, lineCount(linesCut));
    }
    log.info("# Nodes parsed: %%i", read.linesRead);
    return read;
}

void requirePointLines(const std::string& file, int count, const std::string& what,
                       const Log& log) {
    const int lines = countLines(file, count);
    if (lines == 0) {
        if (const InputFile in(file); !in.isOpen()) {
            log.error("%%s", in.unableToOpen());
        }
        throw RunError("No point could be read from the " + what + " " + file, exitData);
    }
    if (lines < count) {
        throw RunError("The " + what + " " + file + " holds " + lineCount(lines) +
                           ", fewer than the " + std::to_string(count) + " points of --aop",
                       exitData);
    }
}
