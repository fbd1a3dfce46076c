#include "interop/textInput.h"

#include "core/error.h"
#include "core/systemError.h"
#include "input/pointFiles.h"

#include <charconv>
#include <fstream>

namespace {

template <typename T>
bool parseWhole(std::string_view token, T& value) {
    // std::from_chars takes no leading plus sign; a number written with one is still a number.
    if (token.size() > 1 && token.front() == '+' && token[1] != '-' && token[1] != '+') {
        token.remove_prefix(1);
    }
    if (token.empty()) {
        return false;
    }
    const char* end = token.data() + token.size();
    const auto result = std::from_chars(token.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

} // namespace

std::vector<std::string> readTextLines(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw RunError("Unable to open file: " + file + " (" + lastSystemReason() + ")", exitData);
    }
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
    }
    if (in.bad()) {
        throw RunError("Unable to read file: " + file + " (" + lastSystemReason() + ")", exitData);
    }
    if (!lines.empty() && lines.front().starts_with("\xEF\xBB\xBF")) {
        lines.front().erase(0, 3);
    }
    return lines;
}

std::string_view trimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> splitBlanks(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t position = 0;
    while (true) {
        const std::size_t start = text.find_first_not_of(" \t\r", position);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = text.find_first_of(" \t\r", start);
        tokens.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        position = end;
    }
    return tokens;
}

bool parseDouble(std::string_view token, double& value) {
    return parseWhole(token, value);
}

bool parseFloat(std::string_view token, float& value) {
    return parseWhole(token, value);
}

bool parseInt(std::string_view token, long long& value) {
    return parseWhole(token, value);
}

std::string atLine(const std::string& file, int line, const std::string& what) {
    return file + ", line " + std::to_string(line) + ": " + what;
}

void failAt(const std::string& file, int line, const std::string& what) {
    throw RunError(atLine(file, line, what), exitData);
}

void failIn(const std::string& file, const std::string& what) {
    throw RunError(file + ": " + what, exitData);
}

std::string quotedToken(std::string_view token) {
    std::string quoted(1, '\'');
    quoted += printableToken(token);
    quoted += '\'';
    return quoted;
}
