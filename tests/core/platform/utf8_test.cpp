#include "core/platform/utf8.h"

#include <cerrno>
#include <cwchar>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::firstUtf8Character;
using Step = platform::Utf8Character::Step;

TEST(Utf8, firstCharacterIsWholeIncompleteOrRefused) {
    struct Case {
        std::string bytes;
        Step step;
        char32_t codePoint;
        std::size_t length;
        std::size_t expected;
    };
    const std::vector<Case> cases = {
        {"A", Step::complete, U'A', 1, 1},
        {"\xC3\xBCx", Step::complete, U'ü', 2, 2},
        {"\xE6\x97\xA5", Step::complete, U'日', 3, 3},
        {"\xF0\x9F\x98\x80", Step::complete, U'\U0001F600', 4, 4},
        {"\xF4\x8F\xBF\xBF", Step::complete, U'\U0010FFFF', 4, 4},
        // The text ends inside the character: the bits so far, in place.
        {"\xC3", Step::incomplete, 0xC0, 1, 2},
        {"\xE6\x97", Step::incomplete, 0x65C0, 2, 3},
        {"\xF0\x9F\x98", Step::incomplete, 0x1F600, 3, 4},
        // No UTF-8, and the bytes that belong to the refused sequence.
        {"\x80", Step::invalid, 0, 1, 1},
        {"\xFC", Step::invalid, 0, 1, 1},
        {"\xC0\xAF", Step::invalid, 0, 1, 1},
        {"\xC3\x41", Step::invalid, 0, 1, 2},
        {"\xE0\x80\x80", Step::invalid, 0, 1, 3},
        {"\xED\xA0\x80", Step::invalid, 0, 1, 3},
        {"\xE6\x97\x41", Step::invalid, 0, 2, 3},
        {"\xF4\x90\x80\x80", Step::invalid, 0, 1, 4},
        {"\xF0\x9F\x98\x41", Step::invalid, 0, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const platform::Utf8Character character = firstUtf8Character(c.bytes);
        EXPECT_EQ(character.step, c.step);
        if (c.step != Step::invalid) {
            EXPECT_EQ(character.codePoint, c.codePoint);
        }
        EXPECT_EQ(character.length, c.length);
        EXPECT_EQ(character.expected, c.expected);
    }
}

TEST(Utf8, wideTextRoundTripsAndReplacesWhatIsNoText) {
    for (const std::string name : {"Jürgen Müller", "日本 症例", "Kavro Ärzte", "😀 case"}) {
        EXPECT_EQ(platform::utf8FromWide(platform::wideFromUtf8(name)), name);
    }
    // A character beyond U+FFFF: a surrogate pair where wchar_t has 16 bits.
    EXPECT_EQ(platform::wideFromUtf8("😀").size(), sizeof(wchar_t) == 2 ? 2u : 1u);
    EXPECT_EQ(platform::wideFromUtf8("J\xFCrgen"), L"J\uFFFDrgen");
    EXPECT_EQ(platform::wideFromUtf8("a\xE6\x97"), L"a\uFFFD");
    EXPECT_EQ(platform::utf8FromWide(std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b'}),
              "a\xEF\xBF\xBD\x62");
}

#if defined(_WIN32) && defined(__MINGW32__) && !defined(_UCRT)

// The C++ library turns a narrow file name into the system's wide one through the C runtime's
// mbrtowc (src/core/platform/utf8Runtime.cpp), which msvcrt.dll's "C" locale reads as Latin-1.
TEST(Utf8Runtime, narrowPathsAreReadAsUtf8) {
    EXPECT_EQ(std::filesystem::path(std::string("Jürgen Müller")).wstring(),
              L"J\u00FCrgen M\u00FCller");
    EXPECT_EQ(std::filesystem::path(std::string("日本 症例/x")).wstring(),
              L"\u65E5\u672C \u75C7\u4F8B/x");
    EXPECT_EQ(std::filesystem::path(std::string("😀")).wstring(), L"\xD83D\xDE00");
    // And back: the library writes UTF-8 itself.
    EXPECT_EQ(std::filesystem::path(std::string("日本 症例")).string(), "日本 症例");
    EXPECT_THROW(std::filesystem::path(std::string("J\xFCrgen")),
                 std::filesystem::filesystem_error);
}

TEST(Utf8Runtime, mbrtowcTakesACharacterByteByByte) {
    for (const std::string text : {"\xC3\xBC", "\xE6\x97\xA5", "\xF0\x9F\x98\x80"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        const std::wstring expected = platform::wideFromUtf8(text);
        std::mbstate_t state{};
        std::wstring got;
        for (const char byte : text) {
            wchar_t character = 0;
            const std::size_t used = std::mbrtowc(&character, &byte, 1, &state);
            if (used == 1) {
                got += character;
            } else {
                EXPECT_EQ(used, static_cast<std::size_t>(-2));
            }
        }
        EXPECT_EQ(got, expected);
        EXPECT_NE(std::mbsinit(&state), 0);
    }
}

TEST(Utf8Runtime, mbrtowcGivesASurrogatePairInTwoCalls) {
    const char text[] = "\xF0\x9F\x98\x80!";
    std::mbstate_t state{};
    wchar_t character = 0;
    EXPECT_EQ(std::mbrtowc(&character, text, 5, &state), 3u);
    EXPECT_EQ(character, static_cast<wchar_t>(0xD83D));
    EXPECT_EQ(std::mbrtowc(&character, text + 3, 2, &state), 1u);
    EXPECT_EQ(character, static_cast<wchar_t>(0xDE00));
    EXPECT_EQ(std::mbrtowc(&character, text + 4, 1, &state), 1u);
    EXPECT_EQ(character, L'!');
    // A sequence that is no UTF-8.
    errno = 0;
    EXPECT_EQ(std::mbrtowc(&character, "\xE6\x41", 2, &state), static_cast<std::size_t>(-1));
    EXPECT_EQ(errno, EILSEQ);

    const char* source = "J\xC3\xBCrgen \xF0\x9F\x98\x80";
    wchar_t wide[16] = {};
    EXPECT_EQ(std::mbsrtowcs(wide, &source, 16, &state), 9u);
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(std::wstring(wide), L"J\u00FCrgen \xD83D\xDE00");
}

#endif

} // namespace
