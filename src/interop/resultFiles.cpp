#include "interop/resultFiles.h"

#include "interop/textInput.h"

#include <climits>
#include <string_view>

namespace {

constexpr std::string_view frontHeader = "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed";
constexpr std::string_view meshConstant = "-1000.0";
constexpr std::string_view fieldsHeader =
    "vertex,x,y,z,lat_ms,distance_mm,speed_mm_per_ms,dir_x,dir_y,dir_z,divergence";
constexpr std::string_view sourcesHeader =
    "rank,kind,x,y,z,vertex,score,cycle_share,earliest_ms,focal_arrows";

std::vector<std::string_view> splitCommas(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(',', start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return fields;
        }
        start = end + 1;
    }
}

class Fields {
public:
    Fields(const std::string& file, int line, std::vector<std::string_view> fields)
        : file_(file), line_(line), fields_(std::move(fields)) {}

    std::size_t size() const { return fields_.size(); }

    void expectAtLeast(std::size_t count, const char* layout) const {
        if (fields_.size() < count) {
            failAt(file_, line_,
                   std::to_string(fields_.size()) + " fields where " + layout + " needs at least " +
                       std::to_string(count));
        }
    }

    float number(std::size_t k) const {
        float value = 0;
        if (!parseFloat(trimBlanks(fields_[k]), value)) {
            failAt(file_, line_, quotedToken(fields_[k]) + " is not a number");
        }
        return value;
    }

    int index(std::size_t k) const {
        long long value = 0;
        if (!parseInt(trimBlanks(fields_[k]), value) || value < 0 || value > INT_MAX) {
            failAt(file_, line_, quotedToken(fields_[k]) + " is not a point index");
        }
        return static_cast<int>(value);
    }

    int integer(std::size_t k) const {
        long long value = 0;
        if (!parseInt(trimBlanks(fields_[k]), value) || value < INT_MIN || value > INT_MAX) {
            failAt(file_, line_, quotedToken(fields_[k]) + " is not a whole number");
        }
        return static_cast<int>(value);
    }

    Xyz xyz(std::size_t first) const {
        return {number(first), number(first + 1), number(first + 2)};
    }

    std::string_view text(std::size_t k) const { return fields_[k]; }

private:
    const std::string& file_;
    int line_;
    std::vector<std::string_view> fields_;
};

// Calls `row(fields, lineNumber)` for every non-blank line from the `first`-th (0-based).
template <typename Row>
void forEachCsvRow(const std::string& file, const std::vector<std::string>& lines,
                   std::size_t first, Row row) {
    for (std::size_t k = first; k < lines.size(); ++k) {
        if (trimBlanks(lines[k]).empty()) {
            continue;
        }
        const int number = static_cast<int>(k) + 1;
        row(Fields(file, number, splitCommas(lines[k])), number);
    }
}

// The lines of a CSV file whose first line must be `header`.
std::vector<std::string> linesWithHeader(const std::string& file, std::string_view header) {
    std::vector<std::string> lines = readTextLines(file);
    if (lines.empty() || trimBlanks(lines.front()) != header) {
        failAt(file, 1, "expected the header \"" + std::string(header) + "\"");
    }
    return lines;
}

} // namespace

PointFile readPointFile(const std::string& file) {
    PointFile points;
    const std::vector<std::string> lines = readTextLines(file);
    bool meshLayout = true;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string_view line = lines[k];
        if (trimBlanks(line).empty()) {
            continue;
        }
        const int number = static_cast<int>(k) + 1;
        const std::size_t separator = line.find(" : ");
        if (separator == std::string_view::npos) {
            failAt(file, number, "no ' : ' after the point label");
        }
        const Fields tokens(file, number, splitBlanks(line.substr(separator + 3)));
        if (tokens.size() < 3) {
            failAt(file, number, "x, y and z expected after ' : '");
        }
        points.coords.push_back(tokens.xyz(0));
        std::vector<float> values;
        for (std::size_t t = 3; t < tokens.size(); ++t) {
            values.push_back(tokens.number(t));
        }
        meshLayout = meshLayout && tokens.size() == 6 && tokens.text(4) == meshConstant;
        points.values.push_back(std::move(values));
    }
    points.meshLayout = meshLayout && !points.coords.empty();
    return points;
}

std::vector<FrontRow> readFrontFile(const std::string& file) {
    const std::vector<std::string> lines = linesWithHeader(file, frontHeader);
    std::vector<FrontRow> rows;
    forEachCsvRow(file, lines, 1, [&](const Fields& f, int line) {
        f.expectAtLeast(8, "a front row");
        rows.push_back({line, f.number(0), f.number(1), f.xyz(2), f.xyz(5)});
    });
    return rows;
}

std::vector<MarkRow> readMarkFile(const std::string& file) {
    std::vector<MarkRow> rows;
    forEachCsvRow(file, readTextLines(file), 0, [&](const Fields& f, int line) {
        f.expectAtLeast(3, "x,y,z");
        rows.push_back({line, f.xyz(0)});
    });
    return rows;
}

std::vector<LoopRow> readLoopFile(const std::string& file) {
    std::vector<LoopRow> rows;
    forEachCsvRow(file, readTextLines(file), 0, [&](const Fields& f, int line) {
        f.expectAtLeast(7, "a loop");
        if ((f.size() - 7) % 2 != 0) {
            failAt(file, line, "a node without its phase");
        }
        LoopRow loop{line, f.xyz(0), f.integer(3), f.number(4), f.number(5), f.number(6), {}, {}};
        for (std::size_t k = 7; k < f.size(); k += 2) {
            loop.nodes.push_back(f.index(k));
            loop.phases.push_back(f.number(k + 1));
        }
        rows.push_back(std::move(loop));
    });
    return rows;
}

std::vector<FocalRow> readFocalFile(const std::string& file) {
    std::vector<FocalRow> rows;
    forEachCsvRow(file, readTextLines(file), 0, [&](const Fields& f, int line) {
        f.expectAtLeast(11, "a focal source");
        rows.push_back({line, f.xyz(0), f.index(7), f.index(9)});
    });
    return rows;
}

std::vector<FieldsRow> readFieldsFile(const std::string& file) {
    const std::vector<std::string> lines = linesWithHeader(file, fieldsHeader);
    std::vector<FieldsRow> rows;
    forEachCsvRow(file, lines, 1, [&](const Fields& f, int line) {
        if (f.size() != 11) {
            failAt(file, line, std::to_string(f.size()) + " fields where a fields row has 11");
        }
        f.index(0);
        rows.push_back(
            {line, f.xyz(1), f.number(4), f.number(5), f.number(6), f.xyz(7), f.number(10)});
    });
    return rows;
}

std::vector<SourceRow> readSourcesFile(const std::string& file) {
    const std::vector<std::string> lines = linesWithHeader(file, sourcesHeader);
    std::vector<SourceRow> rows;
    forEachCsvRow(file, lines, 1, [&](const Fields& f, int line) {
        if (f.size() != 10) {
            failAt(file, line, std::to_string(f.size()) + " fields where a source row has 10");
        }
        const std::string_view kind = trimBlanks(f.text(1));
        if (kind != "focal" && kind != "circuit") {
            failAt(file, line, quotedToken(f.text(1)) + " is not a source kind (focal, circuit)");
        }
        rows.push_back({{f.index(0), std::string(kind), f.xyz(2), f.index(5), f.number(6),
                         f.number(7), f.number(8), f.index(9)},
                        line});
    });
    return rows;
}
