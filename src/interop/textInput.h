#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Helpers of the interchange readers: whole text files as lines, strict number tokens, and the
// one form of their error messages. Every failure is a RunError with the data exit status whose
// message names the file and, where there is one, the line.

// The lines of `file` without their line ends (a carriage return before the line feed is
// dropped; a UTF-8 byte order mark at the start of the file too). A file that cannot be opened
// or read stops with "Unable to open file: <file> (<reason>)".
std::vector<std::string> readTextLines(const std::string& file);

// `text` without blanks, tabs and carriage returns at either end.
std::string_view trimBlanks(std::string_view text);

// The blank- or tab-separated tokens of `text`.
std::vector<std::string_view> splitBlanks(std::string_view text);

// Whole-token numbers in the "C" notation (an optional sign, decimal digits with a point and an
// exponent; "nan" and "inf" too). False when anything is left over or nothing is a number.
bool parseDouble(std::string_view token, double& value);
bool parseFloat(std::string_view token, float& value);
bool parseInt(std::string_view token, long long& value);

// Whether `text` is well-formed UTF-8: no overlong form, no surrogate, nothing above U+10FFFF.
bool isUtf8(std::string_view text);

// `text` read as Windows-1252 (Latin-1 with printable characters in 0x80 to 0x9F, the encoding
// of Windows exports), in UTF-8. The five bytes that Windows-1252 leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become U+FFFD.
std::string windows1252ToUtf8(std::string_view text);

// The position (0-based, in characters) and the code point of the first control character of
// the UTF-8 `text` (U+0000 to U+001F, U+007F to U+009F), if there is one.
struct ControlCharacter {
    std::size_t position = 0;
    unsigned codePoint = 0;
};
std::optional<ControlCharacter> firstControlCharacter(std::string_view text);

// "<file>, line <line>: <what>".
std::string atLine(const std::string& file, int line, const std::string& what);

// Stops with the message atLine(file, line, what) and the data exit status.
[[noreturn]] void failAt(const std::string& file, int line, const std::string& what);
// Stops with "<file>: <what>" and the data exit status.
[[noreturn]] void failIn(const std::string& file, const std::string& what);

// printableToken (input/pointFiles.h) in single quotes.
std::string quotedToken(std::string_view token);
