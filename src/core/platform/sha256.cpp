#include "core/platform/sha256.h"

#include <array>
#include <stdexcept>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h first: bcrypt.h uses its types.
#include <bcrypt.h>
#include <vector>
#else
#include <openssl/evp.h>
#endif

namespace platform {

namespace {

constexpr std::size_t digestBytes = 32;

std::string hexOf(const std::array<unsigned char, digestBytes>& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * digest.size());
    for (const unsigned char byte : digest) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xf]);
    }
    return text;
}

[[noreturn]] void refused(const char* what) {
    throw std::runtime_error(std::string("SHA-256: the system's cryptography library refused ") +
                             what);
}

} // namespace

#ifdef _WIN32

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The hash object's memory, which the caller provides (Windows 7 needs it).
    std::vector<UCHAR> object;
    bool done = false;

    ~State() {
        if (hash != nullptr) {
            BCryptDestroyHash(hash);
        }
        if (algorithm != nullptr) {
            BCryptCloseAlgorithmProvider(algorithm, 0);
        }
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    State& s = *state_;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&s.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        s.algorithm = nullptr;
        refused("to open the algorithm");
    }
    DWORD objectBytes = 0;
    ULONG got = 0;
    if (!BCRYPT_SUCCESS(BCryptGetProperty(s.algorithm, BCRYPT_OBJECT_LENGTH,
                                          reinterpret_cast<PUCHAR>(&objectBytes),
                                          sizeof objectBytes, &got, 0))) {
        refused("to give the size of a hash object");
    }
    s.object.resize(objectBytes);
    if (!BCRYPT_SUCCESS(BCryptCreateHash(s.algorithm, &s.hash, s.object.data(),
                                         static_cast<ULONG>(s.object.size()), nullptr, 0, 0))) {
        s.hash = nullptr;
        refused("to start a digest");
    }
}

void Sha256::add(std::string_view bytes) {
    if (state_->done) {
        throw std::logic_error("Sha256::add after hex");
    }
    // BCryptHashData takes at most a ULONG of bytes a call.
    constexpr std::size_t most = 1u << 30;
    while (!bytes.empty()) {
        const std::size_t part = bytes.size() < most ? bytes.size() : most;
        // BCryptHashData does not write to its input, whatever the type says.
        auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
        if (!BCRYPT_SUCCESS(BCryptHashData(state_->hash, data, static_cast<ULONG>(part), 0))) {
            refused("to take the bytes");
        }
        bytes.remove_prefix(part);
    }
}

std::string Sha256::hex() {
    if (state_->done) {
        throw std::logic_error("Sha256::hex called twice");
    }
    state_->done = true;
    std::array<unsigned char, digestBytes> digest{};
    if (!BCRYPT_SUCCESS(
            BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
        refused("to end the digest");
    }
    return hexOf(digest);
}

#else

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    bool done = false;

    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->context = EVP_MD_CTX_new();
    if (state_->context == nullptr ||
        EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
        refused("to start a digest");
    }
}

void Sha256::add(std::string_view bytes) {
    if (state_->done) {
        throw std::logic_error("Sha256::add after hex");
    }
    if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) {
        refused("to take the bytes");
    }
}

std::string Sha256::hex() {
    if (state_->done) {
        throw std::logic_error("Sha256::hex called twice");
    }
    state_->done = true;
    std::array<unsigned char, digestBytes> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 ||
        length != digest.size()) {
        refused("to end the digest");
    }
    return hexOf(digest);
}

#endif

Sha256::~Sha256() = default;

std::string sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.add(bytes);
    return hash.hex();
}

} // namespace platform
