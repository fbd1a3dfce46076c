#pragma once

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

// "<file>, line <line>: <what>".
std::string atLine(const std::string& file, int line, const std::string& what);

// Stops with the message atLine(file, line, what) and the data exit status.
[[noreturn]] void failAt(const std::string& file, int line, const std::string& what);
// Stops with "<file>: <what>" and the data exit status.
[[noreturn]] void failIn(const std::string& file, const std::string& what);

// printableToken (IO/reader.h) in single quotes.
std::string quotedToken(std::string_view token);
