#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8, the encoding of every text inside the programs (arguments, paths, messages, files), and
// the wide strings of the system's own interfaces: UTF-16 where wchar_t has 16 bits (Windows),
// UTF-32 where it has 32.
namespace platform {

struct Utf8Character {
    enum class Step {
        // The character is whole: `codePoint`, in `length` bytes.
        complete,
        // The text ends inside the character: `length` bytes of it are there, all valid so far,
        // of the `expected` it takes; `codePoint` holds the bits they carry, in place.
        incomplete,
        // No UTF-8: a byte that starts no character (a continuation byte, C0, C1, F5 to FF), a
        // missing continuation byte, an overlong form, a surrogate, or a code point above
        // U+10FFFF. `length` is the number of bytes that belong to the invalid sequence (at least
        // 1).
        invalid,
    };
    Step step = Step::invalid;
    char32_t codePoint = 0;
    std::size_t length = 0;
    std::size_t expected = 0;
};

// The first character of `text` (which is not empty).
Utf8Character firstUtf8Character(std::string_view text);

// `text` as a wide string of the system; each sequence that is no UTF-8 becomes U+FFFD.
std::wstring wideFromUtf8(std::string_view text);

// `text` (a wide string of the system) in UTF-8; a surrogate without its partner becomes U+FFFD.
std::string utf8FromWide(std::wstring_view text);

} // namespace platform
