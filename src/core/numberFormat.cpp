#include "core/numberFormat.h"

#include <charconv>

void appendNumber(std::string& out, float value) {
    // The general format with precision 6 is "%g" character for character (the standard defines
    // it so), without the C library's formatting machinery; any double fits easily in 32
    // characters: sign, six digits, point and a four-character exponent.
    char buffer[32];
    const std::to_chars_result result = std::to_chars(
        buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 6);
    if (result.ec == std::errc()) {
        out.append(buffer, result.ptr);
    }
}

std::string formatNumber(float value) {
    std::string text;
    appendNumber(text, value);
    return text;
}

void appendPoint(std::string& out, const float* p, char separator) {
    appendNumber(out, p[0]);
    out += separator;
    appendNumber(out, p[1]);
    out += separator;
    appendNumber(out, p[2]);
}
