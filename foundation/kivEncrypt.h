#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kiv {

// Raised by TEncrypt for a message that does not fit the framing; the message layer drops it.
class TEncryptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The message cipher: TEA (32 cycles) over little-endian words, ECB, framed as the zero-padded
// cipher blocks followed by the plaintext length as a little-endian int32 in clear.
//
// The key is fixed at construction and nothing else changes afterwards, so one instance may be
// used from any number of threads at once without a lock.
class TEncrypt {
public:
    // Only the first 16 bytes of the key text form the key; a shorter text is zero-padded.
    explicit TEncrypt(std::string_view keyText);

    // Replace `buffer` by its framed cipher text; returns the new size.
    std::size_t encrypt(std::vector<std::uint8_t>& buffer) const;
    // Replace `buffer` by the plaintext it frames; returns the new size. Throws TEncryptError
    // (and leaves `buffer` as it was) when the framing is invalid.
    std::size_t decrypt(std::vector<std::uint8_t>& buffer) const;

    // As above, reading `length` bytes at `data` and writing the result into `out`, so that a
    // received datagram need not be copied first. `data` must not point into `out`.
    std::size_t encrypt(const std::uint8_t* data, std::size_t length,
                        std::vector<std::uint8_t>& out) const;
    std::size_t decrypt(const std::uint8_t* data, std::size_t length,
                        std::vector<std::uint8_t>& out) const;

private:
    using Key = std::array<std::uint32_t, 4>;

    std::size_t seal(std::uint8_t* frame, std::size_t plainLength) const;

    Key key_;
};

}  // namespace kiv
