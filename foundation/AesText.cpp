/*
 * Converts between plain bytes and a hex text that carries an 8-byte length followed by AES
 * blocks. Decrypting undoes the hex, checks the length against the cipher part, runs the needed
 * blocks through the cipher and cuts off the filling; encrypting takes the same steps backwards.
 * Both directions share one cipher routine, which handles whole blocks only, so callers round up
 * first. No state is kept between calls, and failures detected here are raised as AesTextError.
 */
#include "foundation/AesText.h"

#include <openssl/evp.h>

#include <climits>
#include <cstdint>
#include <memory>

namespace kiv {
namespace {

constexpr std::size_t kBlockBytes = 16;
constexpr std::size_t kPrefixBytes = 8;
constexpr char kHexDigits[] = "0123456789abcdef";

const EVP_CIPHER* cipherFor(int keyBits) {
    switch (keyBits) {
        case 128:
            return EVP_aes_128_ecb();
        case 192:
            return EVP_aes_192_ecb();
        case 256:
            return EVP_aes_256_ecb();
        default:
            throw AesTextError("Unsupported AES key size " + std::to_string(keyBits));
    }
}

// Adding 15 before the integer division rounds up: 0 stays 0, 1 to 16 give 16, and 17 gives 32.
// The sum wraps for lengths close to the top of the type, so the length must be checked first.
std::size_t roundUpToBlock(std::size_t length) {
    return (length + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string hexDecode(std::string_view hex) {
    // An odd count would leave the last digit without a partner, and the halved size below would
    // silently drop it.
    if (hex.size() % 2 != 0) throw AesTextError("AES text has an odd number of hex digits");
    std::string bytes(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexValue(hex[2 * i]);
        const int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            throw AesTextError("AES text has a pair that is not hex at offset " +
                               std::to_string(2 * i));
        }
        bytes[i] = static_cast<char>(high << 4 | low);
    }
    return bytes;
}

std::string hexEncode(std::string_view bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // A plain char may be negative, and shifting it would give a negative index into the digit
        // table.
        const auto byte = static_cast<unsigned char>(c);
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0x0F];
    }
    return hex;
}

std::uint64_t readLength(std::string_view prefix) {
    std::uint64_t value = 0;
    // Walks from the last byte to the first because the lowest byte is stored first: 02 01
    // followed by six zero bytes gives 0x0102, which is 258. The decrement sits in the condition
    // so that the unsigned index stops after 0 instead of wrapping.
    for (std::size_t i = kPrefixBytes; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(prefix[i]);
    }
    return value;
}

std::string lengthPrefix(std::uint64_t value) {
    std::string prefix(kPrefixBytes, '\0');
    for (std::size_t i = 0; i < kPrefixBytes; ++i) {
        prefix[i] = static_cast<char>(value >> (8 * i));
    }
    return prefix;
}

// Runs whole blocks through AES in ECB mode with OpenSSL's padding turned off.
std::string runEcb(std::string_view input, std::string_view keyText, int keyBits, bool encrypt) {
    const EVP_CIPHER* cipher = cipherFor(keyBits);
    // OpenSSL takes the input length as an int, and the output buffer needs one block more than
    // the input.
    if (input.size() > static_cast<std::size_t>(INT_MAX) - kBlockBytes) {
        throw AesTextError("AES text is too long");
    }
    // A longer key text is cut here and a shorter one filled with zero bytes below, so the cipher
    // finds exactly keyBits / 8 bytes to read.
    std::string key(keyText.substr(0, static_cast<std::size_t>(keyBits / 8)));
    key.resize(static_cast<std::size_t>(keyBits / 8), '\0');

    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    std::string output(input.size() + kBlockBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    int finalWritten = 0;
    // The chain stops at the first failing step, so a null context is never used. With padding
    // off, the final step adds no data and fails if a partial block is left over.
    const bool ok = context &&
                    EVP_CipherInit_ex(context.get(), cipher, nullptr,
                                      reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                                      encrypt ? 1 : 0) == 1 &&
                    EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
                    EVP_CipherUpdate(context.get(), out, &written,
                                     reinterpret_cast<const unsigned char*>(input.data()),
                                     static_cast<int>(input.size())) == 1 &&
                    EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) == 1;
    if (!ok) throw AesTextError("AES cipher failed");
    output.resize(static_cast<std::size_t>(written + finalWritten));
    return output;
}

}  // namespace

std::string decryptText(std::string_view hexText, std::string_view keyText, int keyBits) {
    const std::string bytes = hexDecode(hexText);
    if (bytes.size() < kPrefixBytes) throw AesTextError("AES text is shorter than its length");
    const std::string_view cipherPart = std::string_view(bytes).substr(kPrefixBytes);
    if (cipherPart.size() % kBlockBytes != 0) {
        throw AesTextError("Invalid buffer size for decryption");
    }
    // The prefix is signed on the writing side; a negative one reads as a huge unsigned value.
    const std::uint64_t plainLength = readLength(bytes);
    // This has to come before the rounding, which could wrap on a huge value. As the cipher part
    // is whole blocks, a length that fits also fits after rounding up.
    if (plainLength > cipherPart.size()) throw AesTextError("AES text length is out of range");
    const auto length = static_cast<std::size_t>(plainLength);
    // Only the blocks that the length covers are decrypted. With length 20 and a cipher part of 48
    // bytes, 32 bytes are decrypted, the result is cut to 20, and the third block is ignored.
    std::string plain =
        runEcb(cipherPart.substr(0, roundUpToBlock(length)), keyText, keyBits, false);
    plain.resize(length);
    return plain;
}

std::string encryptText(std::string_view plain, std::string_view keyText, int keyBits) {
    std::string padded(plain);
    padded.resize(roundUpToBlock(plain.size()), '\0');
    // The prefix holds the size before filling, which lets decryptText tell filling from zero
    // bytes that belong to the text. Five plain bytes give 16 digits of length and 32 digits of
    // cipher.
    return hexEncode(lengthPrefix(plain.size()) + runEcb(padded, keyText, keyBits, true));
}

}  // namespace kiv
