/*
 * Checks TEncrypt from outside, through the frames it makes and accepts: whole eight-byte cipher
 * blocks followed by the plaintext length as four little-endian bytes in clear. Fixed vectors tie
 * the cipher to known output, and round trips, the pointer overloads, damaged frames and parallel
 * use then test the rest against it. The helpers make repeatable input, decode expected hex and
 * overwrite the length field, so a test can spoil a valid frame without touching its cipher bytes.
 * Encryption and decryption work in place on the buffer, so tests keep a copy of the plaintext to
 * compare with.
 */
#include "foundation/kivEncrypt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Longer than sixteen bytes on purpose: the tail after "f" must not influence any result.
const std::string kKeyText = "0123456789abcdefIGNORED-PART-XYZ";

// The standard fixes the mt19937 sequence, so a seed gives the same bytes on every platform and a
// failure can be repeated. Only the low byte of each draw is kept.
Bytes randomBytes(std::size_t length, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(length);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Two digits make one byte. The bound i + 1 drops a lone last digit instead of reading half a
// pair.
Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Least significant byte first: 17 is stored as 11 00 00 00 in hex. The frame must hold at least
// four bytes, or the index wraps below zero.
void setLengthField(Bytes& frame, std::uint32_t length) {
    for (int i = 0; i < 4; ++i) {
        frame[frame.size() - 4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
}

TEST(TEncrypt, FrameIsWholeBlocksPlusTheLengthInClear) {
    const TEncrypt cipher(kKeyText);
    // Nine bytes need two blocks, so 16 + 4 = 20; eight fill one exactly and get no extra block,
    // so 8 + 4 = 12. Empty input is the length field alone.
    const struct {
        std::size_t plainLength;
        std::size_t framedLength;
    } cases[] = {{0, 4}, {1, 12}, {8, 12}, {9, 20}, {75, 84}};
    for (const auto& c : cases) {
        Bytes buffer(c.plainLength, 0x5A);
        EXPECT_EQ(cipher.encrypt(buffer), c.framedLength) << c.plainLength;
        ASSERT_EQ(buffer.size(), c.framedLength);
        const Bytes lengthField(buffer.end() - 4, buffer.end());
        // Casting to a single byte is enough because every length in the table is below 256.
        EXPECT_EQ(lengthField, (Bytes{static_cast<std::uint8_t>(c.plainLength), 0, 0, 0}));
    }
}

// The reference vector of Wheeler and Needham's published TEA code (all-zero key, all-zero
// block gives v0 = 0x41EA3A0A, v1 = 0x94BAA940), checked independently with a transcription of
// that code. Seven blocks go through the four-, two- and one-block paths; in ECB every block
// must come out the same.
TEST(TEncrypt, MatchesTheReferenceVectorInEveryBlock) {
    const TEncrypt cipher("");
    Bytes buffer(56, 0);
    cipher.encrypt(buffer);
    // v0 then v1, each stored low byte first, so 0x41EA3A0A begins with 0A 3A.
    const Bytes block = {0x0A, 0x3A, 0xEA, 0x41, 0x40, 0xA9, 0xBA, 0x94};
    for (std::size_t offset = 0; offset < 56; offset += 8) {
        EXPECT_EQ(Bytes(buffer.begin() + offset, buffer.begin() + offset + 8), block) << offset;
    }
    EXPECT_EQ(cipher.decrypt(buffer), 56u);
    EXPECT_EQ(buffer, Bytes(56, 0));
}

// Expected frame computed with the same transcription of the reference code, key words taken
// little-endian from "0123456789abcdef", plaintext bytes 0 to 36.
TEST(TEncrypt, MatchesTheReferenceCodeWithAKeyAndAPaddedTail) {
    const TEncrypt cipher(kKeyText);
    Bytes buffer(37);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i);
    cipher.encrypt(buffer);
    // 37 bytes pad to 40, and the length makes 44. The last eight hex digits are that length, 0x25
    // = 37.
    EXPECT_EQ(buffer, fromHex("02db1fc6dfc791b4dc37db64eab63dc9dcd43189aafeb6e8a79300415ff3c761"
                              "2556b3e362d833a525000000"));
}

TEST(TEncrypt, OnlyTheFirstSixteenKeyBytesCountAndShortKeysAreZeroPadded) {
    const Bytes plain = randomBytes(40, 1);
    // encrypt overwrites its buffer, so each key starts from a new copy of the same plaintext.
    const auto encrypted = [&](const std::string& keyText) {
        Bytes buffer = plain;
        TEncrypt(keyText).encrypt(buffer);
        return buffer;
    };
    EXPECT_EQ(encrypted("0123456789abcdefAAAAAAAAAAAAAAAA"),
              encrypted("0123456789abcdefBBBBBBBBBBBBBBBB"));
    EXPECT_EQ(encrypted("abc"), encrypted(std::string("abc") + std::string(13, '\0')));
    // These differ only in the sixteenth byte, which shows that the last key byte still counts.
    EXPECT_NE(encrypted("0123456789abcdef"), encrypted("0123456789abcdeF"));
}

TEST(TEncrypt, RoundTripsEveryLengthUpToAHundred) {
    const TEncrypt cipher(kKeyText);
    for (std::size_t length = 0; length <= 100; ++length) {
        const Bytes plain = randomBytes(length, static_cast<std::uint32_t>(length));
        Bytes buffer = plain;
        cipher.encrypt(buffer);
        // Shorter plaintext has no full first block, and begin() + 8 would pass its end.
        if (length >= 8) {
            EXPECT_NE(Bytes(buffer.begin(), buffer.begin() + 8),
                      Bytes(plain.begin(), plain.begin() + 8));
        }
        EXPECT_EQ(cipher.decrypt(buffer), length);
        EXPECT_EQ(buffer, plain) << length;
    }
}

TEST(TEncrypt, PointerOverloadsMatchTheInPlaceOnesAndReuseTheOutput) {
    const TEncrypt cipher(kKeyText);
    Bytes out(500, 0xEE);  // stale contents must not leak into the padding
    for (const std::size_t length : {0u, 3u, 32u, 75u}) {
        const Bytes plain = randomBytes(length, 7);
        Bytes inPlace = plain;
        cipher.encrypt(inPlace);
        EXPECT_EQ(cipher.encrypt(plain.data(), plain.size(), out), inPlace.size());
        // Vector equality includes the size, so out must shrink from 500 bytes to exactly the
        // frame.
        EXPECT_EQ(out, inPlace) << length;
        EXPECT_EQ(cipher.decrypt(inPlace.data(), inPlace.size(), out), length);
        EXPECT_EQ(out, plain) << length;
    }
}

TEST(TEncrypt, InvalidFramesFailAndLeaveTheBufferAlone) {
    const TEncrypt cipher(kKeyText);
    Bytes valid = randomBytes(16, 3);
    cipher.encrypt(valid);  // 16 cipher bytes, length 16

    // One more than the 16 cipher bytes present, the smallest length that cannot be satisfied.
    Bytes lengthTooLarge = valid;
    setLengthField(lengthTooLarge, 17);
    Bytes lengthNegative = valid;
    setLengthField(lengthNegative, 0xFFFFFFFF);
    // The largest signed 32-bit value, where rounding up to a block in signed arithmetic would
    // overflow.
    Bytes lengthHuge = valid;
    setLengthField(lengthHuge, 0x7FFFFFFF);
    const Bytes thirteen(valid.begin(), valid.begin() + 13);
    // Besides the bad lengths: no bytes, three bytes that cannot hold a length field, and frames
    // whose cipher part is 9 or 15 bytes, not whole blocks.
    const Bytes cases[] = {{},
                           {1, 0, 0},
                           thirteen,
                           Bytes(valid.begin() + 1, valid.end()),
                           lengthTooLarge,
                           lengthNegative,
                           lengthHuge};
    for (const Bytes& frame : cases) {
        Bytes buffer = frame;
        EXPECT_THAT([&] { cipher.decrypt(buffer); },
                    testing::ThrowsMessage<TEncryptError>(testing::StrEq("Invalid data size!")))
            << frame.size();
        // Decryption is in place, so the frame has to be rejected before the first block is
        // changed.
        EXPECT_EQ(buffer, frame);
        Bytes out;
        EXPECT_THROW(cipher.decrypt(frame.data(), frame.size(), out), TEncryptError);
    }
}

TEST(TEncrypt, ASmallerLengthFieldCutsThePlaintext) {
    const TEncrypt cipher(kKeyText);
    const Bytes plain = randomBytes(24, 4);
    Bytes buffer = plain;
    cipher.encrypt(buffer);
    setLengthField(buffer, 10);
    EXPECT_EQ(cipher.decrypt(buffer), 10u);
    EXPECT_EQ(buffer, Bytes(plain.begin(), plain.begin() + 10));
}

TEST(TEncrypt, OneInstanceServesSeveralThreadsAtOnce) {
    const TEncrypt cipher(kKeyText);
    // One counter per thread, so no two threads write the same element and no lock is needed.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&cipher, &failures, t] {
            for (std::uint32_t round = 0; round < 300; ++round) {
                const Bytes plain =
                    randomBytes(round % 90, round * 4 + static_cast<std::uint32_t>(t));
                Bytes buffer = plain;
                cipher.encrypt(buffer);
                cipher.decrypt(buffer);
                if (buffer != plain) ++failures[t];
            }
        });
    }
    // Joining comes before failures is read, and before the thread objects are destroyed while
    // joinable, which would end the program.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace kiv
