/*
 * Checks encryptText and decryptText, which turn bytes into hex text and back; the text is a
 * 16-digit little-endian length followed by AES blocks. The published vectors pin the cipher and
 * the framing. The later tests cover the length prefix, the fitting of key text, round trips with
 * three key sizes and the errors for malformed input. The 128-bit vector also serves as the valid
 * block from which the broken texts are built.
 */
#include "foundation/AesText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "foundation/Gbk.h"

namespace kiv {
namespace {

std::string countingBytes(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += static_cast<char>(i);
    return bytes;
}

std::string toUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The length is given because the text starts with a zero byte, at which the plain constructor
// would stop.
const std::string kFipsPlain("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF",
                             16);

// FIPS-197 appendix C: key bytes 00 01 02 ..., plaintext 00112233...ff, each framed with the
// little-endian length 16.
TEST(AesText, OpensTheFips197VectorsThroughTheFraming) {
    const struct {
        int keyBits;
        const char* cipherHex;
    } cases[] = {{128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                 {192, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                 {256, "8ea2b7ca516745bfeafc49904b496089"}};
    for (const auto& c : cases) {
        const std::string key = countingBytes(c.keyBits / 8);
        const std::string text = std::string("1000000000000000") + c.cipherHex;
        EXPECT_EQ(decryptText(text, key, c.keyBits), kFipsPlain) << c.keyBits;
        // Upper-case hex digits are accepted on input, while encryptText writes lower case.
        EXPECT_EQ(decryptText(toUpper(text), key, c.keyBits), kFipsPlain) << c.keyBits;
        EXPECT_EQ(encryptText(kFipsPlain, key, c.keyBits), text) << c.keyBits;
    }
}

// Prefix 05 keeps five of the block's 16 decrypted bytes; a length of 0 is valid with a block or
// without one.
TEST(AesText, LengthPrefixCutsTheLastBlock) {
    const std::string text =
        "0500000000000000"
        "69c4e0d86a7b0430d8cdb78070b4c55a";
    EXPECT_EQ(decryptText(text, countingBytes(16)), kFipsPlain.substr(0, 5));
    EXPECT_EQ(decryptText("0000000000000000"
                          "69c4e0d86a7b0430d8cdb78070b4c55a",
                          countingBytes(16)),
              "");
    EXPECT_EQ(decryptText("0000000000000000", "any key"), "");
}

// Without a size the key is 16 bytes: "short" gains 11 zero bytes, and text after the 16th
// character is ignored, but a change in the 16th still counts.
TEST(AesText, KeyTextIsCutOrZeroPadded) {
    const std::string text = encryptText("some plain text", "short");
    EXPECT_EQ(decryptText(text, std::string("short") + std::string(11, '\0')), "some plain text");
    EXPECT_EQ(encryptText("abc", "0123456789abcdefTAIL"), encryptText("abc", "0123456789abcdef"));
    EXPECT_NE(encryptText("abc", "0123456789abcdef"), encryptText("abc", "0123456789abcdeX"));
}

TEST(AesText, RoundTripsWithEveryKeySizeIncludingGbkText) {
    const std::string gbk = utf8ToGbk("【系统】：欢迎 abc 进入房间");
    const std::string plains[] = {"", "x", std::string(16, 'q'), std::string(33, '\0'), gbk};
    for (const int keyBits : {128, 192, 256}) {
        for (const std::string& plain : plains) {
            const std::string text = encryptText(plain, "a key text", keyBits);
            // Plaintext is filled up to whole blocks at two digits a byte: 33 bytes take 48, so
            // the text has 16 + 96 = 112 digits.
            EXPECT_EQ(text.size(), 16 + 2 * ((plain.size() + 15) / 16 * 16));
            EXPECT_EQ(decryptText(text, "a key text", keyBits), plain) << keyBits;
        }
    }
    EXPECT_EQ(gbkToUtf8(decryptText(encryptText(gbk, "k"), "k")), "【系统】：欢迎 abc 进入房间");
}

TEST(AesText, InvalidTextsRaiseTheTextCipherError) {
    const std::string block = "69c4e0d86a7b0430d8cdb78070b4c55a";
    // Length 0x11 claims 17 bytes from a 16-byte block, and 30 digits make 15 bytes, which is no
    // whole block.
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"0500000000000000" + block.substr(0, 30) + "zz", "not hex"},
        {"0500000000000000" + block.substr(0, 30) + " 1", "not hex"},
        {"05000000000000000" + block, "odd number"},
        {"0500000000000000" + block.substr(0, 30), "Invalid buffer size for decryption"},
        {"1100000000000000" + block, "out of range"},
        {"ffffffffffffffff" + block, "out of range"},
        {"05000000", "shorter"},
        {"", "shorter"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT([&] { decryptText(c.text, countingBytes(16)); },
                    testing::ThrowsMessage<AesTextError>(testing::HasSubstr(c.message)))
            << c.text;
    }
    EXPECT_THROW(decryptText("0500000000000000" + block, "key", 64), AesTextError);
    EXPECT_THROW(encryptText("plain", "key", 0), AesTextError);
}

}  // namespace
}  // namespace kiv
