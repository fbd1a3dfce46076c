#include "input/pointFiles.h"

#include "core/error.h"
#include "core/systemError.h"
#include "input/lineCount.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

constexpr int maxTimesPerLine = seriesLength - 1;
constexpr std::size_t maxTokenShown = 40;

class LineParser {
public:
    LineParser(const std::string& file, int lineNumber, std::string_view line)
        : file_(file), lineNumber_(lineNumber) {
        // White space at the end of the line (a carriage return included) is not a token.
        const std::size_t last = line.find_last_not_of(" \t\r");
        line = last == std::string_view::npos ? std::string_view{} : line.substr(0, last + 1);
        // Everything up to and including the first " : " is the label; a line without it loses
        // its first two characters.
        const std::size_t separator = line.find(" : ");
        const std::size_t labelEnd = separator == std::string_view::npos ? 2 : separator + 3;
        rest_ = line.substr(std::min(labelEnd, line.size()));
    }

    // The next space-separated token, which is consumed with its space; without a space the
    // whole remaining text, which stays in place.
    float nextValue() {
        rereadLast_ = rereadLast_ || atLastToken_;
        const std::size_t space = rest_.find(' ');
        const float value = convert(rest_.substr(0, space));
        if (space != std::string_view::npos) {
            rest_.remove_prefix(space + 1);
        } else {
            atLastToken_ = true;
        }
        return value;
    }

    bool hasSpace() const { return rest_.find(' ') != std::string_view::npos; }

    // Whether the line ran out of numbers, so that its last one was read again for a later value.
    bool rereadLast() const { return rereadLast_; }

private:
    // The longest numeric prefix of the token as a float (leading white space skipped; decimal,
    // hexadecimal, infinity and not-a-number forms). No number, or one beyond the float range,
    // stops the run.
    float convert(std::string_view token) const {
        const std::string text(token);
        char* end = nullptr;
        errno = 0;
        const float value = std::strtof(text.c_str(), &end);
        const bool noNumber = end == text.c_str();
        const bool overflow = errno == ERANGE && std::isinf(value);
        if (noNumber || overflow) {
            throw RunError("Invalid number '" + printableToken(token) + "' in file " + file_ +
                               ", line " + std::to_string(lineNumber_),
                           exitData);
        }
        return value;
    }

    const std::string& file_;
    int lineNumber_;
    std::string_view rest_;
    bool atLastToken_ = false;
    bool rereadLast_ = false;
};

// "1 line", "2 lines".
std::string lineCount(int n) {
    return std::to_string(n) + (n == 1 ? " line" : " lines");
}

// Reads at most `count` lines of `file`, handing each to `parseLine(parser, row)`. Returns the
// number of lines read (0 if the file cannot be opened).
template <typename ParseLine>
int readPointLines(const std::string& file, int count, const Log& log, ParseLine parseLine) {
    std::ifstream in(file);
    if (!in) {
        log.error("Unable to open file: %%s (%%s)", file, lastSystemReason());
        return 0;
    }
    int n = 0;
    int total = 0;
    int shortLines = 0;
    int firstShort = 0;
    std::string line;
    while (std::getline(in, line)) {
        ++total;
        if (n < count) {
            LineParser parser(file, n + 1, line);
            parseLine(parser, n);
            ++n;
            if (parser.rereadLast() && shortLines++ == 0) {
                firstShort = n;
            }
        }
    }
    if (shortLines > 0) {
        log.warning("File %%s: fewer than four numbers on %%s (the first is line %%i); the last "
                    "number of such a line is read again for the missing ones",
                    file, lineCount(shortLines), firstShort);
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

PointsRead<MapPoints> readMapPoints(const std::string& file, int count, const Log& log) {
    const int rows = std::max(count, 0);
    PointsRead<MapPoints> read{
        MapPoints{create2dArrayFloat(rows, 3, -1.0f), createArrayFloat(rows, -1.0f)}};
    MapPoints& map = read.points;
    read.linesRead = readPointLines(file, rows, log, [&](LineParser& parser, int row) {
        for (int c = 0; c < 3; ++c) {
            map.coords[row][c] = parser.nextValue();
        }
        map.times[static_cast<std::size_t>(row)] = parser.nextValue();
    });
    log.info("# Nodes parsed: %%i", read.linesRead);
    return read;
}

PointsRead<SeriesPoints> readSeriesPoints(const std::string& file, int count, const Log& log) {
    const int rows = std::max(count, 0);
    PointsRead<SeriesPoints> read{SeriesPoints{create2dArrayFloat(rows, 3, -1.0f),
                                               create2dArrayFloat(rows, seriesLength, -1.0f)}};
    SeriesPoints& series = read.points;
    int linesCut = 0;
    read.linesRead = readPointLines(file, rows, log, [&](LineParser& parser, int row) {
        for (int c = 0; c < 3; ++c) {
            series.coords[row][c] = parser.nextValue();
        }
        int slot = 0;
        bool more = true;
        while (more) {
            more = parser.hasSpace();
            const float time = parser.nextValue();
            if (slot < maxTimesPerLine) {
                series.series[row][slot] = time;
            }
            ++slot;
        }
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
    if (lines == 0 && !std::ifstream(file)) {
        log.error("Unable to open file: %%s (%%s)", file, lastSystemReason());
    }
    if (lines == 0) {
        throw RunError("No point could be read from the " + what + " " + file, exitData);
    }
    if (lines < count) {
        throw RunError("The " + what + " " + file + " holds " + lineCount(lines) +
                           ", fewer than the " + std::to_string(count) + " points of --aop",
                       exitData);
    }
}
