#include "interop/textInput.h"

#include "core/error.h"
#include "core/systemError.h"
#include "input/pointFiles.h"

#include <algorithm>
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

// The length of a UTF-8 sequence that starts with `lead` (0 for a byte that starts none).
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

void appendUtf8(std::string& text, unsigned codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace

bool isUtf8(std::string_view text) {
    std::size_t k = 0;
    while (k < text.size()) {
        const auto lead = static_cast<unsigned char>(text[k]);
        const std::size_t length = sequenceLength(lead);
        if (length == 0 || text.size() - k < length) {
            return false;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[k + i]);
            // The second byte of E0, ED, F0 and F4 has a narrower range: no overlong form, no
            // surrogate, nothing above U+10FFFF.
            unsigned char low = 0x80;
            unsigned char high = 0xBF;
            if (i == 1) {
                low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
                high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
            }
            if (next < low || next > high) {
                return false;
            }
        }
        k += length;
    }
    return true;
}

std::string windows1252ToUtf8(std::string_view text) {
    // 0x80 to 0x9F; 0xFFFD where Windows-1252 assigns nothing.
    static constexpr unsigned high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string decoded;
    decoded.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        appendUtf8(decoded, byte >= 0x80 && byte <= 0x9F ? high[byte - 0x80] : byte);
    }
    return decoded;
}

std::optional<ControlCharacter> firstControlCharacter(std::string_view text) {
    std::size_t position = 0;
    for (std::size_t k = 0; k < text.size(); ++position) {
        const auto lead = static_cast<unsigned char>(text[k]);
        unsigned codePoint = lead;
        // U+0080 to U+00BF are the two bytes C2 80 to C2 BF.
        if (lead == 0xC2 && k + 1 < text.size()) {
            codePoint = static_cast<unsigned char>(text[k + 1]);
        }
        if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) {
            return ControlCharacter{position, codePoint};
        }
        k += std::max<std::size_t>(1, sequenceLength(lead));
    }
    return std::nullopt;
}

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
