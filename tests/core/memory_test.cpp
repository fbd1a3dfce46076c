#include "core/memory.h"

#include <gtest/gtest.h>

namespace {

TEST(Memory, sizesReadApartInMessages) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    constexpr std::uint64_t mb = 1024 * 1024;
    for (const Case& c :
         {Case{0, "0 KB"}, Case{300 * 1024, "300 KB"}, Case{mb, "1.0 MB"},
          Case{mb + mb / 2, "1.5 MB"}, Case{10 * mb, "10 MB"}, Case{340 * mb, "340 MB"},
          Case{1024 * mb, "1.0 GB"}, Case{3 * 1024 * mb + 300 * mb, "3.3 GB"}}) {
        EXPECT_EQ(memoryText(c.bytes), c.text) << c.bytes;
    }
}

TEST(Memory, anExplicitLimitIsTakenAsGivenAndTheMachineOtherwise) {
    EXPECT_EQ(availableMemory(45), 45ull * 1024 * 1024);
    EXPECT_GT(availableMemory(0), 0u);
}

} // namespace
