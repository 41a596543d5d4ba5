/*
 * Encrypts byte buffers with the TEA block cipher in 8-byte blocks, each on its own, under a
 * 16-byte key. An encrypted frame is the ciphertext of the zero-padded text, followed by the
 * plaintext length as four unencrypted little-endian bytes. Both encrypt() forms size the frame
 * with framedSize() and leave padding, encryption and length to seal(); both decrypt() forms have
 * checkedPlainLength() accept the frame before they decrypt a block. One form of each works in
 * place, the other into a second vector.
 */
#include "foundation/kivEncrypt.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kiv {
namespace {

using Key = std::array<std::uint32_t, 4>;

constexpr std::uint32_t kDelta = 0x9E3779B9;
// The value sum reaches after 32 additions modulo 2^32, where decryption starts and counts down.
constexpr std::uint32_t kDecryptSum = kDelta * 32;  // 0xC6EF3720
constexpr int kCycles = 32;
constexpr std::size_t kBlockBytes = 8;
constexpr std::size_t kLengthBytes = 4;
// Blocks run through the cycles side by side: ECB blocks are independent, so the CPU overlaps
// their dependency chains (more than twice the speed of one block at a time).
constexpr std::size_t kLanes = 4;
constexpr char kInvalidSize[] = "Invalid data size!";

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters.
std::uint32_t load32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

void store32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Need not be reversible: decryption recomputes the same value and subtracts it. All sums wrap
// modulo 2^32.
std::uint32_t mix(std::uint32_t v, std::uint32_t sum, std::uint32_t ka, std::uint32_t kb) {
    return ((v << 4) + ka) ^ (v + sum) ^ ((v >> 5) + kb);
}

template <std::size_t Lanes>
void encryptLanes(std::uint8_t* p, const Key& k) {
    std::uint32_t v0[Lanes];
    std::uint32_t v1[Lanes];
    for (std::size_t i = 0; i < Lanes; ++i) {
        v0[i] = load32(p + i * kBlockBytes);
        v1[i] = load32(p + i * kBlockBytes + 4);
    }
    std::uint32_t sum = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        sum += kDelta;
        // All v0 halves must be updated first, since the v1 step mixes in the new v0.
        for (std::size_t i = 0; i < Lanes; ++i) v0[i] += mix(v1[i], sum, k[0], k[1]);
        for (std::size_t i = 0; i < Lanes; ++i) v1[i] += mix(v0[i], sum, k[2], k[3]);
    }
    for (std::size_t i = 0; i < Lanes; ++i) {
        store32(p + i * kBlockBytes, v0[i]);
        store32(p + i * kBlockBytes + 4, v1[i]);
    }
}

template <std::size_t Lanes>
void decryptLanes(std::uint8_t* p, const Key& k) {
    std::uint32_t v0[Lanes];
    std::uint32_t v1[Lanes];
    for (std::size_t i = 0; i < Lanes; ++i) {
        v0[i] = load32(p + i * kBlockBytes);
        v1[i] = load32(p + i * kBlockBytes + 4);
    }
    std::uint32_t sum = kDecryptSum;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // Undoes an encryption cycle backwards: v1 first, while v0 still holds the value that v1
        // was mixed with, and sum is lowered only afterwards.
        for (std::size_t i = 0; i < Lanes; ++i) v1[i] -= mix(v0[i], sum, k[2], k[3]);
        for (std::size_t i = 0; i < Lanes; ++i) v0[i] -= mix(v1[i], sum, k[0], k[1]);
        sum -= kDelta;
    }
    for (std::size_t i = 0; i < Lanes; ++i) {
        store32(p + i * kBlockBytes, v0[i]);
        store32(p + i * kBlockBytes + 4, v1[i]);
    }
}

void encryptBlocks(std::uint8_t* p, std::size_t blocks, const Key& k) {
    std::size_t done = 0;
    // Seven blocks go as four, then two, then one.
    for (; done + kLanes <= blocks; done += kLanes) encryptLanes<kLanes>(p + done * kBlockBytes, k);
    // A tail of two or three blocks, common in short messages, still gets paired up.
    if (blocks - done >= 2) {
        encryptLanes<2>(p + done * kBlockBytes, k);
        done += 2;
    }
    if (done < blocks) encryptLanes<1>(p + done * kBlockBytes, k);
}

void decryptBlocks(std::uint8_t* p, std::size_t blocks, const Key& k) {
    std::size_t done = 0;
    for (; done + kLanes <= blocks; done += kLanes) decryptLanes<kLanes>(p + done * kBlockBytes, k);
    // A tail of two or three blocks, common in short messages, still gets paired up.
    if (blocks - done >= 2) {
        decryptLanes<2>(p + done * kBlockBytes, k);
        done += 2;
    }
    if (done < blocks) decryptLanes<1>(p + done * kBlockBytes, k);
}

std::size_t blocksFor(std::size_t length) {
    // Rounds up: 0 bytes need no block, 1 to 8 need one, 9 need two.
    return (length + kBlockBytes - 1) / kBlockBytes;
}

std::size_t framedSize(std::size_t plainLength) {
    // The length field is read back as a signed 32-bit number, so a longer text could not be
    // declared.
    if (plainLength > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw TEncryptError(kInvalidSize);
    }
    return blocksFor(plainLength) * kBlockBytes + kLengthBytes;
}

// The plaintext length a frame of `size` bytes declares, checked against the frame.
std::size_t checkedPlainLength(const std::uint8_t* frame, std::size_t size) {
    // The first test keeps the subtraction from wrapping. Accepted sizes are 4, 12, 20 and so on.
    if (size < kLengthBytes || (size - kLengthBytes) % kBlockBytes != 0) {
        throw TEncryptError(kInvalidSize);
    }
    const std::size_t cipherBytes = size - kLengthBytes;
    const auto declared = static_cast<std::int32_t>(load32(frame + cipherBytes));
    if (declared < 0 || static_cast<std::size_t>(declared) > cipherBytes) {
        throw TEncryptError(kInvalidSize);
    }
    return static_cast<std::size_t>(declared);
}

}  // namespace

// Only the first 16 bytes of the text count; a shorter text is filled up with zero bytes.
TEncrypt::TEncrypt(std::string_view keyText) : key_{} {
    std::uint8_t bytes[16] = {};
    std::memcpy(bytes, keyText.data(), std::min(keyText.size(), sizeof bytes));
    for (std::size_t i = 0; i < key_.size(); ++i) key_[i] = load32(bytes + 4 * i);
}

std::size_t TEncrypt::encrypt(std::vector<std::uint8_t>& buffer) const {
    const std::size_t plainLength = buffer.size();
    buffer.resize(framedSize(plainLength));
    return seal(buffer.data(), plainLength);
}

std::size_t TEncrypt::encrypt(const std::uint8_t* data, std::size_t length,
                              std::vector<std::uint8_t>& out) const {
    // data must not point into out, because this resize may move or cut the bytes it refers to.
    out.resize(framedSize(length));
    if (length > 0) std::memcpy(out.data(), data, length);
    return seal(out.data(), length);
}

std::size_t TEncrypt::decrypt(std::vector<std::uint8_t>& buffer) const {
    const std::size_t plainLength = checkedPlainLength(buffer.data(), buffer.size());
    // Blocks past the declared length are cut off anyway.
    decryptBlocks(buffer.data(), blocksFor(plainLength), key_);
    buffer.resize(plainLength);
    return plainLength;
}

std::size_t TEncrypt::decrypt(const std::uint8_t* data, std::size_t length,
                              std::vector<std::uint8_t>& out) const {
    const std::size_t plainLength = checkedPlainLength(data, length);
    const std::size_t blocks = blocksFor(plainLength);
    out.resize(blocks * kBlockBytes);
    // Only the blocks that hold plaintext are copied: a declared length of 5 copies and decrypts 8
    // bytes, and the last resize cuts the padding off.
    if (blocks > 0) std::memcpy(out.data(), data, blocks * kBlockBytes);
    decryptBlocks(out.data(), blocks, key_);
    out.resize(plainLength);
    return plainLength;
}

// `frame` holds the plaintext and room for the padding and the length field.
std::size_t TEncrypt::seal(std::uint8_t* frame, std::size_t plainLength) const {
    const std::size_t blocks = blocksFor(plainLength);
    const std::size_t cipherBytes = blocks * kBlockBytes;
    // A reused vector can still hold old bytes here, so the padding is cleared explicitly. For 5
    // plain bytes this clears 3, the ciphertext takes 8, the length goes to offset 8 and 12 is
    // returned; an empty text gives just the 4 length bytes.
    std::memset(frame + plainLength, 0, cipherBytes - plainLength);
    encryptBlocks(frame, blocks, key_);
    store32(frame + cipherBytes, static_cast<std::uint32_t>(plainLength));
    return cipherBytes + kLengthBytes;
}

}  // namespace kiv
