/*
 * Checks how a member record is turned from bytes into fields and back. The first test writes the
 * fields at their offsets, decodes the record and encodes it again. The others cover input that
 * ends early and the difference between decode(), which keeps a nickname as sent, and
 * fromMessage(), which cleans it.
 */
#include "protocol/MemberRecord.h"

#include <gtest/gtest.h>

#include "foundation/WireRecord.h"

namespace kiv {
namespace {

// The fields are packed without padding: the nickname at 4 takes a length byte and 30 characters,
// so the next field starts at the odd offset 35.
TEST(MemberRecord, ReadsEveryFieldAtItsOffset) {
    std::array<std::uint8_t, MemberRecord::kBytes> bytes{};
    RecordWriter writer(bytes);
    writer.putI32(0, 51234);
    writer.putSs(4, 30, "小明");
    writer.putI16(35, 7);
    writer.putU8(37, 6);
    writer.putI32(38, 1500);
    writer.putI32(42, -1);
    writer.putI16(52, 2);
    writer.putI16(54, 3);
    writer.putSs(56, 10, "VIP");
    writer.putSs(67, 10, "mgr");
    writer.putU32(78, 0x00112233);
    writer.putU8(82, 200);
    writer.putSs(83, 10, "lv5");
    writer.putU32(94, 0x00445566);
    writer.putU8(98, 9);
    writer.putI16(99, 4);
    writer.putI32(101, 0x200);
    writer.putI32(105, 3);
    writer.putU8(109, 2);
    writer.putU8(110, 1);
    writer.putU8(111, 1);
    writer.putI32(112, 2);
    writer.putU32(116, 0x0100007F);
    writer.putU16(120, 9000);

    const MemberRecord record = MemberRecord::decode(bytes);
    EXPECT_EQ(record.userId, 51234);
    EXPECT_EQ(record.nickname, "小明");
    EXPECT_EQ(record.headPicture, 7);
    EXPECT_EQ(record.micState, MemberRecord::kMicQueued);
    EXPECT_EQ(record.micTimeUsedMs, 1500);
    EXPECT_EQ(record.micTimeAllowedMs, -1);
    EXPECT_EQ(record.userType, 2);
    EXPECT_EQ(record.managerLevel, 3);
    EXPECT_EQ(record.levelTitle, "VIP");
    EXPECT_EQ(record.managePicture, "mgr");
    EXPECT_EQ(record.manageColour, 0x00112233U);
    EXPECT_EQ(record.manageOrder, 200);
    EXPECT_EQ(record.levelPicture, "lv5");
    EXPECT_EQ(record.levelColour, 0x00445566U);
    EXPECT_EQ(record.levelOrder, 9);
    EXPECT_EQ(record.queuePosition, 4);
    EXPECT_EQ(record.rights, 0x200);
    EXPECT_EQ(record.micRights, 3);
    EXPECT_EQ(record.idleMicPicture, 2);
    EXPECT_TRUE(record.hidden);
    EXPECT_TRUE(record.muted);
    EXPECT_EQ(record.publicMicIndex, 2);
    EXPECT_EQ(record.mediaAddress, 0x0100007FU);
    EXPECT_EQ(record.mediaPort, 9000);
    // Bytes without a name travel back unchanged.
    bytes[46] = 0xAB;
    // No field above covers bytes 46 to 51, so decode() has to carry them along for encode() to
    // give the 0xAB back.
    EXPECT_EQ(MemberRecord::decode(bytes).encode(), bytes);
}

TEST(MemberRecord, ShortInputReadsAsZero) {
    // 0x39 0x30 is 0x3039 = 12345, lowest byte first. With seven bytes in all, the fields at 52
    // and 99 lie wholly past the end.
    const std::uint8_t bytes[] = {0x39, 0x30, 0, 0, 2, 'a', 'b'};
    const MemberRecord record = MemberRecord::decode(bytes);
    EXPECT_EQ(record.userId, 12345);
    EXPECT_EQ(record.nickname, "ab");
    EXPECT_EQ(record.userType, 0);
    EXPECT_EQ(record.queuePosition, 0);
}

TEST(MemberRecord, MessageNicknameLosesAngleBracketsAndLaterLines) {
    MemberRecord sent;
    sent.userId = 5;
    sent.nickname = "<b>bob</b>\r\nsecond";
    const auto bytes = sent.encode();
    // Only the brackets go, so the letters and the slash of the tags stay, and the name ends at
    // the line break.
    EXPECT_EQ(MemberRecord::fromMessage(bytes).nickname, "bbob/b");
    EXPECT_EQ(MemberRecord::decode(bytes).nickname, sent.nickname);
}

}  // namespace
}  // namespace kiv
