#include "core/platform/utf8.h"

namespace platform {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// The range the second byte of a character takes after `lead` (the other continuation bytes
// take 80 to BF): narrower after E0, ED, F0 and F4, so that overlong forms, surrogates and code
// points above U+10FFFF are refused at their second byte already.
struct ByteRange {
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

ByteRange secondByteRange(unsigned char lead) {
    switch (lead) {
    case 0xE0:
        return {0xA0, 0xBF};
    case 0xED:
        return {0x80, 0x9F};
    case 0xF0:
        return {0x90, 0xBF};
    case 0xF4:
        return {0x80, 0x8F};
    default:
        return {};
    }
}

void appendUtf8(std::string& out, char32_t codePoint) {
    const auto byte = [&](char32_t bits) {
        out += static_cast<char>(static_cast<unsigned char>(bits));
    };
    if (codePoint < 0x80) {
        byte(codePoint);
    } else if (codePoint < 0x800) {
        byte(0xC0 | (codePoint >> 6));
        byte(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        byte(0xE0 | (codePoint >> 12));
        byte(0x80 | ((codePoint >> 6) & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    } else {
        byte(0xF0 | (codePoint >> 18));
        byte(0x80 | ((codePoint >> 12) & 0x3F));
        byte(0x80 | ((codePoint >> 6) & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    }
}

void appendWide(std::wstring& out, char32_t codePoint) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (codePoint >= 0x10000) {
            const char32_t offset = codePoint - 0x10000;
            out += static_cast<wchar_t>(0xD800 + (offset >> 10));
            out += static_cast<wchar_t>(0xDC00 + (offset & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(codePoint);
}

} // namespace

Utf8Character firstUtf8Character(std::string_view text) {
    using Step = Utf8Character::Step;
    const auto lead = static_cast<unsigned char>(text.front());
    Utf8Character character;
    if (lead < 0x80) {
        return {Step::complete, lead, 1, 1};
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        character = {Step::complete, static_cast<char32_t>(lead & 0x1F), 1, 2};
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        character = {Step::complete, static_cast<char32_t>(lead & 0x0F), 1, 3};
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        character = {Step::complete, static_cast<char32_t>(lead & 0x07), 1, 4};
    } else {
        return {Step::invalid, 0, 1, 1};
    }
    const ByteRange second = secondByteRange(lead);
    for (; character.length < character.expected; ++character.length) {
        if (character.length == text.size()) {
            character.codePoint <<= 6 * (character.expected - character.length);
            character.step = Step::incomplete;
            return character;
        }
        const auto next = static_cast<unsigned char>(text[character.length]);
        const ByteRange allowed = character.length == 1 ? second : ByteRange{};
        if (next < allowed.low || next > allowed.high) {
            return {Step::invalid, 0, character.length, character.expected};
        }
        character.codePoint = (character.codePoint << 6) | (next & 0x3F);
    }
    return character;
}

std::wstring wideFromUtf8(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    while (!text.empty()) {
        const Utf8Character character = firstUtf8Character(text);
        appendWide(wide, character.step == Utf8Character::Step::complete ? character.codePoint
                                                                         : replacementCharacter);
        text.remove_prefix(character.length);
    }
    return wide;
}

std::string utf8FromWide(std::wstring_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        auto codePoint = static_cast<char32_t>(text[k]);
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            const bool paired = sizeof(wchar_t) == 2 && codePoint <= 0xDBFF &&
                                k + 1 < text.size() && text[k + 1] >= 0xDC00 &&
                                text[k + 1] <= 0xDFFF;
            if (paired) {
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) +
                            (static_cast<char32_t>(text[k + 1]) - 0xDC00);
                ++k;
            } else {
                codePoint = replacementCharacter;
            }
        } else if (codePoint > 0x10FFFF) {
            codePoint = replacementCharacter;
        }
        appendUtf8(utf8, codePoint);
    }
    return utf8;
}

} // namespace platform
