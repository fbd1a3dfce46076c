#include "core/platform/sha256.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

using platform::Sha256;
using platform::sha256Hex;

// The examples of FIPS 180-2 (appendix B) and NIST's, and a zero byte (a text that ends early
// where the length is not taken from the view).
struct Vector {
    const char* name;
    std::string message;
    const char* digest;
};

const std::vector<Vector>& vectors() {
    static const std::vector<Vector> all = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "m"
         "nopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"one million a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"a zero byte", std::string(1, '\0'),
         "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
    };
    return all;
}

TEST(Sha256, givesThePublishedDigests) {
    for (const Vector& v : vectors()) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(sha256Hex(v.message), v.digest);
    }
}

// Pieces that end inside a 64-byte block, on its edge and across several blocks give the digest
// of the whole.
TEST(Sha256, piecesOfAnySizeGiveTheDigestOfTheWhole) {
    for (const std::size_t piece : {1u, 3u, 63u, 64u, 65u, 4096u, 999999u}) {
        for (const Vector& v : vectors()) {
            SCOPED_TRACE(std::string(v.name) + ", pieces of " + std::to_string(piece));
            Sha256 hash;
            for (std::size_t at = 0; at < v.message.size(); at += piece) {
                hash.add(std::string_view(v.message).substr(at, piece));
            }
            EXPECT_EQ(hash.hex(), v.digest);
        }
    }
}

TEST(Sha256, takesNoBytesAfterItsDigest) {
    Sha256 hash;
    hash.add("abc");
    EXPECT_EQ(hash.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_THROW(hash.add("d"), std::logic_error);
    EXPECT_THROW(hash.hex(), std::logic_error);
}

} // namespace
