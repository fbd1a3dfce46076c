#include "IO/numberFormat.h"

#include <cstdio>

void appendNumber(std::string& out, float value) {
    // "%g" of any double fits easily: sign, six digits, point and a four-character exponent.
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    if (length > 0) {
        out.append(buffer, static_cast<std::size_t>(length));
    }
}

std::string formatNumber(float value) {
    std::string text;
    appendNumber(text, value);
    return text;
}
