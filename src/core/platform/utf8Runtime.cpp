// The C runtime's conversion of multibyte text to wide characters (mbrtowc, mbrlen, mbsrtowcs),
// as UTF-8, for the Windows programs built with MinGW-w64 over msvcrt.dll.
//
// The programs keep every text in UTF-8, and their executables declare UTF-8 as their code page
// (cmake/windows/kavro.manifest), so that the command line and the C runtime's file functions
// (fopen, std::ifstream) take UTF-8 names. The C++ library, however, turns each narrow file name
// into the wide name of the system (std::filesystem::path from a std::string) through mbrtowc,
// and msvcrt.dll has no UTF-8 locale: in its "C" locale mbrtowc takes each byte for the
// character of that number (Latin-1), so that "Jürgen" became "JÃ¼rgen", a folder that does not
// exist. These definitions take the place of the runtime's (cmake/windowsManifest.cmake links
// this file into every program), with the same contract, for UTF-8 whatever the C locale.
//
// A character outside the Basic Multilingual Plane takes two wide characters (a surrogate pair),
// but one call gives one: the call that has seen three bytes of its four gives the high
// surrogate and keeps those three in the state, and the call with the fourth byte gives the low
// surrogate.
#if defined(_WIN32) && defined(__MINGW32__) && !defined(_UCRT)

#include "core/platform/utf8.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace {

static_assert(sizeof(wchar_t) == 2 && sizeof(mbstate_t) == 4);

constexpr std::size_t invalidBytes = static_cast<std::size_t>(-1);
constexpr std::size_t incompleteBytes = static_cast<std::size_t>(-2);

// The state between two calls: the bytes of a character seen so far (up to three) and whether
// its high surrogate has been given already.
struct Pending {
    unsigned char bytes[3] = {};
    unsigned char count = 0;
    bool highGiven = false;
};

Pending pendingOf(const mbstate_t* state) {
    std::uint32_t word = 0;
    std::memcpy(&word, state, sizeof word);
    Pending pending;
    pending.count = static_cast<unsigned char>(word & 0x3);
    pending.highGiven = (word & 0x4) != 0;
    for (int k = 0; k < 3; ++k) {
        pending.bytes[k] = static_cast<unsigned char>(word >> (8 * (k + 1)));
    }
    return pending;
}

void keep(mbstate_t* state, const Pending& pending) {
    std::uint32_t word =
        static_cast<std::uint32_t>(pending.count) | (pending.highGiven ? 0x4u : 0u);
    for (int k = 0; k < 3; ++k) {
        word |= static_cast<std::uint32_t>(pending.bytes[k]) << (8 * (k + 1));
    }
    std::memcpy(state, &word, sizeof word);
}

std::size_t refuse(mbstate_t* state) {
    keep(state, Pending{});
    errno = EILSEQ;
    return invalidBytes;
}

wchar_t highSurrogate(char32_t codePoint) {
    return static_cast<wchar_t>(0xD800 + ((codePoint - 0x10000) >> 10));
}

wchar_t lowSurrogate(char32_t codePoint) {
    return static_cast<wchar_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
}

std::size_t decode(wchar_t* out, const char* text, std::size_t size, mbstate_t* state) {
    using Step = platform::Utf8Character::Step;
    const Pending pending = pendingOf(state);
    // The pending bytes and as many new ones as a character can take.
    char bytes[4];
    std::memcpy(bytes, pending.bytes, pending.count);
    const std::size_t taken = size < 4u - pending.count ? size : 4u - pending.count;
    std::memcpy(bytes + pending.count, text, taken);
    const std::size_t known = pending.count + taken;
    const platform::Utf8Character character =
        platform::firstUtf8Character(std::string_view(bytes, known));
    // The new bytes of this call that belong to the character.
    const std::size_t used = character.length - pending.count;

    if (character.step == Step::invalid) {
        return refuse(state);
    }
    if (pending.highGiven) {
        // Only the fourth byte was missing.
        if (character.step != Step::complete) {
            return refuse(state);
        }
        *out = lowSurrogate(character.codePoint);
        keep(state, Pending{});
        return used;
    }
    if (character.expected == 4 && character.length >= 3) {
        // The high surrogate comes from the first three bytes; the fourth gives the low one.
        *out = highSurrogate(character.codePoint);
        Pending next;
        std::memcpy(next.bytes, bytes, 3);
        next.count = 3;
        next.highGiven = true;
        keep(state, next);
        return 3 - pending.count;
    }
    if (character.step == Step::incomplete) {
        Pending next;
        std::memcpy(next.bytes, bytes, known);
        next.count = static_cast<unsigned char>(known);
        keep(state, next);
        return incompleteBytes;
    }
    *out = static_cast<wchar_t>(character.codePoint);
    keep(state, Pending{});
    return character.codePoint == 0 ? 0 : used;
}

} // namespace

extern "C" {

std::size_t mbrtowc(wchar_t* __restrict__ out, const char* __restrict__ text, std::size_t size,
                    mbstate_t* __restrict__ state) {
    static mbstate_t ownState = 0;
    mbstate_t* const kept = state != nullptr ? state : &ownState;
    if (text == nullptr) {
        keep(kept, Pending{});
        return 0;
    }
    if (size == 0) {
        return incompleteBytes;
    }
    wchar_t ignored = 0;
    return decode(out != nullptr ? out : &ignored, text, size, kept);
}

std::size_t mbrlen(const char* __restrict__ text, std::size_t size, mbstate_t* __restrict__ state) {
    static mbstate_t ownState = 0;
    return mbrtowc(nullptr, text, size, state != nullptr ? state : &ownState);
}

std::size_t mbsrtowcs(wchar_t* __restrict__ out, const char** __restrict__ text, std::size_t size,
                      mbstate_t* __restrict__ state) {
    static mbstate_t ownState = 0;
    mbstate_t* const kept = state != nullptr ? state : &ownState;
    const char* from = *text;
    // The text with its terminating null.
    std::size_t left = std::strlen(from) + 1;
    std::size_t written = 0;
    while (out == nullptr || written < size) {
        wchar_t character = 0;
        const std::size_t length = mbrtowc(&character, from, left, kept);
        // The terminating null ends every character, so none stays incomplete.
        if (length == invalidBytes || length == incompleteBytes) {
            if (out != nullptr) {
                *text = from;
            }
            return invalidBytes;
        }
        if (out != nullptr) {
            out[written] = character;
        }
        if (length == 0) {
            if (out != nullptr) {
                *text = nullptr;
            }
            return written;
        }
        from += length;
        left -= length;
        ++written;
    }
    *text = from;
    return written;
}

} // extern "C"

#endif
