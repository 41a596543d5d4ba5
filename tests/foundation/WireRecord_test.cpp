/*
 * Checks the writer and reader that place fields at byte offsets in a fixed buffer. Numbers are
 * little-endian; an SS field is a length byte followed by a fixed room for GBK text. The two sides
 * treat bad bounds differently: the writer throws and leaves the buffer alone, while the reader
 * gives zero, an empty string or the part that is there. The expected bytes are spelled out, so an
 * error made alike in both directions would still show.
 */
#include "foundation/WireRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/Gbk.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(RecordWriter, NumbersAreLittleEndianAtTheirOffsets) {
    // The filler 0xEE makes a write outside the fields visible; zeros could hide it.
    Bytes record(24, 0xEE);
    RecordWriter writer(record);
    writer.putU8(0, 0xAB);
    writer.putI16(1, -2);
    writer.putU16(3, 0x1234);
    writer.putI32(5, 824156);
    writer.putU32(9, 0xDEADBEEF);
    writer.putI64(13, 0x0102030405060708);
    const Bytes expected = {
        0xAB,                                            // u8
        0xFE, 0xFF,                                      // i16 -2
        0x34, 0x12,                                      // u16
        0x5C, 0x93, 0x0C, 0x00,                          // i32 824156 = 0x000C935C
        0xEF, 0xBE, 0xAD, 0xDE,                          // u32
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // i64
        0xEE, 0xEE, 0xEE,                                // no field: untouched
    };
    EXPECT_EQ(record, expected);
}

TEST(RecordWriter, NegativeNumbersAreTwosComplement) {
    Bytes record(12);
    RecordWriter writer(record);
    writer.putI32(0, std::numeric_limits<std::int32_t>::min());
    writer.putI64(4, -1);
    EXPECT_EQ(record,
              (Bytes{0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// A field with room for N bytes takes N + 1 in the record. This one covers offsets 1 to 7, so the
// filler at 0 and 8 has to survive.
TEST(RecordWriter, SsFieldIsLengthByteThenGbkBytesThenZerosAndNothingAround) {
    Bytes record(12, 0xEE);
    RecordWriter writer(record);
    writer.putSs(1, 6, "中文");
    writer.putBytes(9, bytesOf("xyz"));
    EXPECT_EQ(record, (Bytes{0xEE, 0x04, 0xD6, 0xD0, 0xCE, 0xC4, 0x00, 0x00, 0xEE, 'x', 'y', 'z'}));
}

struct SsCutCase {
    std::string text;
    std::size_t maxBytes;
    Bytes field;  // length byte and N bytes of room
};

// The cut is made on whole GBK characters and the length byte gives what was stored, not the room:
// 中文字 in five bytes becomes length 4, two characters and a zero.
TEST(RecordWriter, LongTextIsCutToTheFieldWithoutSplittingACharacter) {
    const SsCutCase cases[] = {
        {"abcdefgh", 5, {5, 'a', 'b', 'c', 'd', 'e'}},
        {"中文字", 5, {4, 0xD6, 0xD0, 0xCE, 0xC4, 0}},
        {"中文字", 6, {6, 0xD6, 0xD0, 0xCE, 0xC4, 0xD7, 0xD6}},
        {"a中", 2, {1, 'a', 0}},
        {"中", 1, {0, 0}},
        {"", 3, {0, 0, 0, 0}},
        {"   ", 3, {3, ' ', ' ', ' '}},  // blanks are text here, unlike the display cut
        {"x", 0, {0}},
    };
    for (const auto& c : cases) {
        // One byte more than the room, for the length byte, and filled so that missing zero
        // padding is noticed.
        Bytes record(c.maxBytes + 1, 0xEE);
        RecordWriter(record).putSs(0, c.maxBytes, c.text);
        EXPECT_EQ(record, c.field) << c.text << " in SS[" << c.maxBytes << "]";
    }
}

// The second text is shorter, and without the padding "cde" would stay in the record behind it.
TEST(RecordWriter, RewritingAnSsFieldClearsTheOldTail) {
    Bytes record(6);
    RecordWriter writer(record);
    writer.putSs(0, 5, "abcde");
    writer.putSs(0, 5, "xy");
    EXPECT_EQ(record, (Bytes{2, 'x', 'y', 0, 0, 0}));
}

TEST(RecordWriter, SsBytesKeepBinaryBytesAsTheyAre) {
    Bytes record(6);
    RecordWriter writer(record);
    // The explicit length is needed because the text starts with a zero byte. Of the five bytes
    // four fit, and they are stored without any conversion.
    writer.putSsBytes(0, 4, std::string_view("\x00\xFF\x81\x7F\x01", 5));
    EXPECT_EQ(record, (Bytes{4, 0x00, 0xFF, 0x81, 0x7F, 0}));
}

TEST(RecordWriter, FieldsOutsideTheBufferAreRefused) {
    Bytes record(10);
    RecordWriter writer(record);
    // The largest offset: adding a field size to it wraps round to a small number, so a check of
    // the form offset + size <= length would let it through.
    constexpr auto kFar = std::numeric_limits<std::size_t>::max();
    EXPECT_THROW(writer.putI32(7, 1), std::out_of_range);
    EXPECT_THROW(writer.putU8(10, 1), std::out_of_range);
    EXPECT_THROW(writer.putI64(kFar, 1), std::out_of_range);
    EXPECT_THROW(writer.putSs(0, 10, "a"), std::out_of_range);  // needs 11 bytes
    EXPECT_THROW(writer.putSsBytes(kFar, 1, "a"), std::out_of_range);
    EXPECT_THROW(writer.putBytes(8, bytesOf("abc")), std::out_of_range);
    // The buffer has space for all 257 bytes, so the refusal comes from the length byte, which
    // cannot count beyond 255.
    std::array<std::uint8_t, 300> large{};
    EXPECT_THROW(RecordWriter(large).putSs(0, 256, "a"), std::out_of_range);
    // A refused write changes nothing, so the bounds have to be checked before the first byte is
    // stored.
    EXPECT_EQ(record, Bytes(10, 0));
}

TEST(RecordReader, ReadsTheNumbersTheWriterLaidOut) {
    const Bytes record = {0xAB, 0xFE, 0xFF, 0x34, 0x12, 0x5C, 0x93, 0x0C, 0x00, 0xEF, 0xBE,
                          0xAD, 0xDE, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    const RecordReader reader(record);
    EXPECT_EQ(reader.getU8(0), 0xAB);
    EXPECT_EQ(reader.getI16(1), -2);
    // The same two bytes as the -2 above, this time without a sign.
    EXPECT_EQ(reader.getU16(1), 0xFFFE);
    EXPECT_EQ(reader.getU16(3), 0x1234);
    EXPECT_EQ(reader.getI32(5), 824156);
    EXPECT_EQ(reader.getU32(9), 0xDEADBEEFu);
    EXPECT_EQ(reader.getI32(9), static_cast<std::int32_t>(0xDEADBEEFu));
    EXPECT_EQ(reader.getI64(13), 0x0102030405060708);
}

// A number is read whole or not at all: with one byte missing it is 0, not a partial value. A
// caller therefore cannot tell a missing field from a zero one by the result.
TEST(RecordReader, FieldsAtOrPastTheEndReadAsZeroOrEmpty) {
    const Bytes record = {0x01, 0x02, 0x03, 0x04};
    const RecordReader reader(record);
    constexpr auto kFar = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(reader.getI32(0), 0x04030201);
    EXPECT_EQ(reader.getU8(3), 0x04);
    EXPECT_EQ(reader.getU16(2), 0x0403);
    EXPECT_EQ(reader.getI32(1), 0);  // only three of its bytes arrived
    EXPECT_EQ(reader.getU16(3), 0);
    EXPECT_EQ(reader.getU8(4), 0);
    EXPECT_EQ(reader.getI64(0), 0);
    EXPECT_EQ(reader.getU32(kFar), 0u);
    // Raw bytes, unlike numbers, are given as far as they go: two of the ten asked for.
    EXPECT_EQ(reader.getBytes(2, 10), "\x03\x04");
    EXPECT_EQ(reader.getBytes(4, 1), "");
    EXPECT_EQ(reader.getBytes(kFar, kFar), "");
    EXPECT_EQ(reader.getSs(4, 10), "");
    EXPECT_EQ(reader.getSs(kFar, 10), "");

    const RecordReader empty(std::span<const std::uint8_t>{});
    EXPECT_EQ(empty.getU8(0), 0);
    EXPECT_EQ(empty.getSsBytes(0, 255), "");
}

// The length byte comes from the sender, so it is only an upper bound. The text is the smallest of
// that length, the field's room and the bytes left in the buffer; bytes between the length and the
// end of the field are ignored.
TEST(RecordReader, SsLengthIsClampedToTheFieldAndToTheBytesReceived) {
    const Bytes tooLongForField = {9, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
    EXPECT_EQ(RecordReader(tooLongForField).getSs(0, 3), "abc");
    const Bytes tooLongForBuffer = {200, 'a', 'b'};
    EXPECT_EQ(RecordReader(tooLongForBuffer).getSs(0, 255), "ab");
    const Bytes lengthOnly = {5};
    EXPECT_EQ(RecordReader(lengthOnly).getSs(0, 5), "");
    const Bytes shortText = {2, 'h', 'i', 'x', 'x'};
    EXPECT_EQ(RecordReader(shortText).getSs(0, 4), "hi");
}

TEST(RecordReader, SsTextIsGbkOnTheWire) {
    const Bytes record = {0xFF, 4, 0xD6, 0xD0, 0xCE, 0xC4};
    const RecordReader reader(record);
    EXPECT_EQ(reader.getSs(1, 4), "中文");
    EXPECT_EQ(reader.getSsBytes(1, 4), "\xD6\xD0\xCE\xC4");
    // A sender's length that splits a character costs that character, never the rest.
    EXPECT_EQ(reader.getSs(1, 3), "中\xEF\xBF\xBD");
    // The byte 0xFF at offset 0 is taken as a length of 255 and clamped to the five bytes that
    // follow.
    EXPECT_EQ(reader.getSsBytes(0, 255), "\x04\xD6\xD0\xCE\xC4");
}

TEST(RecordReader, SsRoundTripNeverSplitsAChineseCharacter) {
    const std::string text = "中a文字b";
    // The text is eight bytes long in GBK, so the sizes run from no room at all to one byte too
    // many.
    for (std::size_t maxBytes = 0; maxBytes <= 9; ++maxBytes) {
        Bytes record(maxBytes + 1);
        RecordWriter(record).putSs(0, maxBytes, text);
        const std::string back = RecordReader(record).getSs(0, maxBytes);
        // The bytes searched for are U+FFFD in UTF-8, which the reader puts in place of half a
        // character.
        EXPECT_EQ(back.find("\xEF\xBF\xBD"), std::string::npos) << maxBytes;
        EXPECT_EQ(text.substr(0, back.size()), back) << maxBytes;
        // At most one byte of room may stay unused, the one a double-byte character did not fit
        // into.
        EXPECT_GE(utf8ToGbk(back).size() + 1, std::min<std::size_t>(maxBytes, 8)) << maxBytes;
    }
}

// The arguments are the list's offset, the size of an entry and the count claimed. From offset 2
// eight bytes remain, which hold two whole entries of three, so a claim of 5 becomes 2 and a claim
// of 1 stays.
TEST(RecordReader, CountedListStopsAtTheLastWholeEntry) {
    const Bytes record(10);
    const RecordReader reader(record);
    EXPECT_EQ(reader.wholeEntries(2, 3, 5), 2u);
    EXPECT_EQ(reader.wholeEntries(2, 3, 1), 1u);
    EXPECT_EQ(reader.wholeEntries(1, 3, 3), 3u);
    EXPECT_EQ(reader.wholeEntries(10, 3, 4), 0u);
    // An offset past the end must not wrap round to a huge remainder when it is subtracted.
    EXPECT_EQ(reader.wholeEntries(11, 3, 4), 0u);
    // Entries of size zero take no space, so the claimed count stands and nothing is divided by
    // zero.
    EXPECT_EQ(reader.wholeEntries(0, 0, 4), 4u);
}

}  // namespace
}  // namespace kiv
