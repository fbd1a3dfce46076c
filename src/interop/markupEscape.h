#pragma once

#include <string>

// `text` with the characters that XML and HTML give a meaning in text and attribute values
// (&, <, >, ") written as their entities.
std::string markupEscaped(const std::string& text);
