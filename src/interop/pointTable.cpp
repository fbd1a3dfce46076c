#include "interop/pointTable.h"

#include "input/pointFiles.h"
#include "interop/textInput.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 4> columnNames = {"X", "Y", "Z", "LAT"};

char delimiterOf(std::string_view header) {
    if (header.find(',') != std::string_view::npos) {
        return ',';
    }
    if (header.find(';') != std::string_view::npos) {
        return ';';
    }
    if (header.find('\t') != std::string_view::npos) {
        return '\t';
    }
    return ',';
}

// The fields of a row: blanks around each field and one pair of enclosing double quotes go.
std::vector<std::string_view> splitFields(std::string_view line, char delimiter) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(delimiter, start);
        std::string_view field =
            trimBlanks(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
            field = trimBlanks(field.substr(1, field.size() - 2));
        }
        fields.push_back(field);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return fields;
}

// Tables separated by semicolons come from spreadsheets that write a decimal comma.
std::string decimalPoint(std::string_view token, char delimiter) {
    std::string number(token);
    if (delimiter == ';' && number.find('.') == std::string::npos) {
        std::replace(number.begin(), number.end(), ',', '.');
    }
    return number;
}

// The header name without its blanks, in lower case.
std::string plainName(std::string_view name) {
    std::string plain;
    for (const char c : name) {
        if (c != ' ' && c != '\t') {
            plain += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
    }
    return plain;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[k]) != lower(b[k])) {
            return false;
        }
    }
    return true;
}

std::string listed(const std::vector<std::string_view>& names) {
    std::string text;
    for (std::string_view name : names) {
        text += (text.empty() ? "" : ", ") + std::string("\"") + printableToken(name) + "\"";
    }
    return text;
}

} // namespace

PointTable readPointTable(const std::string& file) {
    const std::vector<std::string> lines = readTextLines(file);
    std::size_t headerIndex = 0;
    while (headerIndex < lines.size() && trimBlanks(lines[headerIndex]).empty()) {
        ++headerIndex;
    }
    if (headerIndex == lines.size()) {
        failIn(file, "no header row naming the columns X, Y, Z and LAT");
    }
    const int headerLine = static_cast<int>(headerIndex) + 1;
    const char delimiter = delimiterOf(lines[headerIndex]);
    const std::vector<std::string_view> header = splitFields(lines[headerIndex], delimiter);

    std::array<std::size_t, 4> column{};
    for (std::size_t c = 0; c < columnNames.size(); ++c) {
        column[c] = header.size();
        for (std::size_t k = 0; k < header.size(); ++k) {
            if (!sameName(header[k], columnNames[c])) {
                continue;
            }
            if (column[c] != header.size()) {
                failAt(file, headerLine,
                       "column " + std::string(columnNames[c]) + " appears more than once");
            }
            column[c] = k;
        }
        if (column[c] == header.size()) {
            failAt(file, headerLine,
                   "no column " + std::string(columnNames[c]) + " (columns: " + listed(header) +
                       ")");
        }
    }

    // The first of these that the header has names the points.
    std::optional<std::size_t> nameColumn;
    for (const std::string_view wanted : {"pointname", "point#", "pointnumber"}) {
        for (std::size_t k = 0; k < header.size() && !nameColumn; ++k) {
            if (plainName(header[k]) == wanted) {
                nameColumn = k;
            }
        }
    }

    PointTable table;
    for (std::size_t k = headerIndex + 1; k < lines.size(); ++k) {
        if (trimBlanks(lines[k]).empty()) {
            continue;
        }
        const int lineNumber = static_cast<int>(k) + 1;
        const std::vector<std::string_view> fields = splitFields(lines[k], delimiter);
        // A row with more fields than the header has columns does not hold what the header
        // says: most often decimal commas in a table separated by commas, which split every
        // number in two and would be read as other numbers.
        if (fields.size() > header.size()) {
            failAt(file, lineNumber,
                   std::to_string(fields.size()) + " fields where the header (line " +
                       std::to_string(headerLine) + ") names " + std::to_string(header.size()) +
                       " columns" +
                       (delimiter == ',' ? " (decimal commas in a table separated by commas "
                                           "split each number in two)"
                                         : ""));
        }
        std::array<double, 4> values{};
        for (std::size_t c = 0; c < columnNames.size(); ++c) {
            const std::string name(columnNames[c]);
            if (column[c] >= fields.size()) {
                failAt(file, lineNumber,
                       "no field for column " + name + " (the row has " +
                           std::to_string(fields.size()) + " fields)");
            }
            const std::string_view token = fields[column[c]];
            double value = 0;
            if (!parseDouble(decimalPoint(token, delimiter), value) || !std::isfinite(value)) {
                failAt(file, lineNumber,
                       quotedToken(token) + " in column " + name + " is not a finite number");
            }
            if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
                failAt(file, lineNumber,
                       quotedToken(token) + " in column " + name + " is out of range");
            }
            values[c] = value;
        }
        ++table.rows;
        if (values[3] == noAnnotationLat) {
            ++table.dropped;
            continue;
        }
        std::string pointName;
        if (nameColumn && *nameColumn < fields.size()) {
            pointName = std::string(fields[*nameColumn]);
            // The names are labels: one in another encoding is read, not refused.
            if (!isUtf8(pointName)) {
                pointName = windows1252ToUtf8(pointName);
                if (table.recodedNames++ == 0) {
                    table.firstRecodedLine = lineNumber;
                }
            }
            if (const auto control = firstControlCharacter(pointName)) {
                char code[8];
                std::snprintf(code, sizeof code, "U+%04X", control->codePoint);
                failAt(file, lineNumber,
                       "the point name " + quotedToken(pointName) + " (column " +
                           printableToken(header[*nameColumn]) + ") holds a control character, " +
                           code + " at character " + std::to_string(control->position + 1) +
                           ": a name must be printable text; correct it in the table");
            }
        }
        table.points.push_back(
            {values[0], values[1], values[2], values[3], std::move(pointName), lineNumber});
    }
    return table;
}
