#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// SHA-256 (FIPS 180-4) computed by the system's cryptography library: OpenSSL's libcrypto on
// Linux, CNG (BCrypt) on Windows. The bytes are added in pieces of any size; hex() gives the
// digest of all of them as 64 lower-case hexadecimal digits, after which the object takes no
// more bytes (add or hex again is a fault of the caller: std::logic_error). A library that
// refuses the algorithm throws std::runtime_error.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(std::string_view bytes);
    std::string hex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

} // namespace platform
