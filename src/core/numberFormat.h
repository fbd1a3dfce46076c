#pragma once

#include <string>

// The number format of every result, display and graph file: a float widened to double in
// general notation with six significant digits, character for character as the C "%g" prints it
// in the "C" locale: fixed notation for decimal exponents -4..5, else exponent notation such as
// 2.5e+06; trailing zeros and a trailing point dropped; "nan", "-nan", "inf", "-inf". The
// decimal point is always ".", whatever the locale.
std::string formatNumber(float value);

// Appends formatNumber(value) to `out` without a temporary string.
void appendNumber(std::string& out, float value);

// Appends the point's x, y and z (three consecutive floats) in that format, `separator` between
// them.
void appendPoint(std::string& out, const float* p, char separator);
