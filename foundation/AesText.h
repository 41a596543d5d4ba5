#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kiv {

// Raised for a text that is not a valid AES text: broken hex, a cipher part that is not whole
// blocks, a length prefix that does not fit, or an unsupported key size.
class AesTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The AES text: hex digit pairs standing for an 8-byte little-endian plaintext length followed
// by AES blocks in ECB mode (no IV, no padding; the last block is filled up with zero bytes).
// The key is the key text's bytes cut or zero-padded to keyBits / 8 bytes; keyBits is 128, 192
// or 256.
//
// The result is the plaintext bytes as they were stored, which is GBK where they are text:
// callers that want a text convert it with gbkToUtf8 (foundation/Gbk.h). Hex digits are
// accepted in either case. Throws AesTextError on any invalid input.
std::string decryptText(std::string_view hexText, std::string_view keyText, int keyBits = 128);

// The inverse of decryptText, written in lower-case hex digits.
std::string encryptText(std::string_view plain, std::string_view keyText, int keyBits = 128);

}  // namespace kiv
