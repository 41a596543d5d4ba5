/*
 * Holds the room's message functions to a fixed byte layout by writing records by hand at literal
 * offsets. A hand-written record starts from handMade or withRoomHeader, and RecordWriter fills
 * its fields in place. It is then compared with what the build function makes, given to the read
 * function, or both. A field moved in the code therefore fails here even when building and reading
 * still agree with each other.
 */
#include "protocol/RoomMessages.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "foundation/Gbk.h"
#include "foundation/WireRecord.h"
#include "protocol/Commands.h"
#include "protocol/HallMessages.h"
#include "tests/protocol/HandMadeRecords.h"
#include "transport/MessageEnvelope.h"

namespace kiv {
namespace {

TEST(RoomMessages, RequestsMatchHandMadeBytes) {
    Bytes join = withRoomHeader(20013, 76);
    // The room header alone fills 26 bytes, as the leave and bookmark requests below show, so a
    // request's own fields begin at 26.
    RecordWriter(join).putI32(26, 7788);
    RecordWriter(join).putSs(30, 12, "00AABBCCDDEE");
    EXPECT_EQ(buildJoinRequest(kMe, {7788, "00AABBCCDDEE"}), join);
    EXPECT_EQ(readJoinRequest(join).clientId, 7788);
    EXPECT_EQ(readJoinRequest(join).adapterAddress, "00AABBCCDDEE");

    EXPECT_EQ(buildLeaveRequest(kMe), withRoomHeader(20015, 26));
    EXPECT_EQ(buildBookmarkRequest(kMe), withRoomHeader(19019, 26));

    Bytes info = withRoomHeader(19001, 30);
    RecordWriter(info).putI32(26, 4242);
    EXPECT_EQ(buildMemberInfoRequest(kMe, UserId{4242}), info);
    EXPECT_EQ(idValue(readMemberInfoRequest(info)), 4242);

    Bytes account = handMade(81111, 16);
    RecordWriter(account).putI32(8, kMe.userId);
    RecordWriter(account).putI32(12, kMe.roomId);
    EXPECT_EQ(buildAccountQuery(kMe), account);
}

// Ties each built length to the command table, so the two cannot drift apart. findCommand's result
// is dereferenced at once, so each of these codes must have an entry. A join request with empty
// fields still has the full length.
TEST(RoomMessages, RequestsHaveTheLengthsOfTheCommandTable) {
    EXPECT_EQ(buildJoinRequest(kMe, {}).size(), findCommand(cmd::kJoin)->length);
    EXPECT_EQ(buildRoomKeepAliveRequest(kMe).size(), findCommand(cmd::kKeepAlive)->length);
    EXPECT_EQ(buildLeaveRequest(kMe).size(), findCommand(cmd::kLeave)->length);
    EXPECT_EQ(buildBookmarkRequest(kMe).size(), findCommand(cmd::kBookmarkRoom)->length);
    EXPECT_EQ(buildMemberInfoRequest(kMe, UserId{1}).size(), findCommand(cmd::kMemberInfo)->length);
    EXPECT_EQ(buildAccountQuery(kMe).size(), findCommand(cmd::kAccountQuery)->length);
}

TEST(RoomMessages, JoinAnswerAndTheRoomsKeepAlive) {
    Bytes join = handMade(20111, 186);
    // A negative key shows that the sign survives, and 0x1234 has two different bytes, so a
    // swapped byte order would fail.
    RecordWriter(join).putI32(20, -5);
    RecordWriter(join).putI16(24, 0x1234);
    EXPECT_EQ(buildJoinAnswer({SessionKey{-5}, 0x1234}), join);
    EXPECT_EQ(idValue(readJoinAnswer(join).sessionKey), -5);
    EXPECT_EQ(readJoinAnswer(join).sessionWord, 0x1234);
    // The room's keep-alive names its room; the hall's names none.
    EXPECT_EQ(buildRoomKeepAliveRequest(kMe), withRoomHeader(10021, 32));
    EXPECT_EQ(RecordReader(buildKeepAliveRequest(kMe)).getI32(12), 0);
}

TEST(RoomMessages, MembersEnterLeaveAndAreListed) {
    MemberRecord member;
    member.userId = 51234;
    // Builders keep the angle brackets in the name and readers take them out, so the hand-made
    // bytes carry them while the names read back do not.
    member.nickname = "小<明>";
    member.levelPicture = "vip";

    Bytes entered = handMade(8041, 20 + MemberRecord::kBytes);
    RecordWriter(entered).putI32(8, 51234);
    RecordWriter(entered).putBytes(20, member.encode());
    EXPECT_EQ(buildMemberEntered(member), entered);
    const MemberEntered read = readMemberEntered(entered);
    EXPECT_EQ(idValue(read.userId), 51234);
    EXPECT_EQ(read.member.nickname, "小明");  // cleaned for display
    EXPECT_EQ(read.member.levelPicture, "vip");

    Bytes notice = handMade(20016, 146);
    RecordWriter(notice).putBytes(20, member.encode());
    RecordWriter(notice).putI32(142, 51234);
    EXPECT_EQ(idValue(readMemberEnteredNotice(notice).userId), 51234);
    EXPECT_EQ(readMemberEnteredNotice(notice).member.userId, 51234);

    Bytes left = handMade(8016, 51);
    RecordWriter(left).putI32(8, 51234);
    // A text field takes one byte more than its capacity: 20 + 1 + 30 gives the 51 bytes of this
    // record, and 22 + 1 + 30 the 53 of the notice below.
    RecordWriter(left).putSs(20, 30, "小<明>");
    EXPECT_EQ(buildMemberLeft(UserId{51234}, "小<明>"), left);
    EXPECT_EQ(readMemberLeft(left).nickname, "小明");

    Bytes leftNotice = handMade(20017, 53);
    RecordWriter(leftNotice).putI32(16, 7);
    RecordWriter(leftNotice).putSs(22, 30, "阿强");
    EXPECT_EQ(idValue(readMemberLeftNotice(leftNotice).userId), 7);
    EXPECT_EQ(readMemberLeftNotice(leftNotice).nickname, "阿强");

    MemberRecord second;
    second.userId = 7;
    const MemberRecord both[] = {member, second};
    // The count lies at 20 and the records follow from 24 without gaps, so record n starts at 24 +
    // n * kBytes.
    Bytes list = handMade(20121, 24 + 2 * MemberRecord::kBytes);
    RecordWriter(list).putI32(20, 2);
    RecordWriter(list).putBytes(24, member.encode());
    RecordWriter(list).putBytes(24 + MemberRecord::kBytes, second.encode());
    EXPECT_EQ(buildMemberList(both), list);
    const std::vector<MemberRecord> listed = readMemberList(list);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].userId, 7);
}

// The reader must return the smaller of the count and the number of whole records present, and
// nothing for a negative count. With one byte missing from three records, the bytes after the
// first 24 hold only two whole ones, so a count of 3 yields 2.
TEST(RoomMessages, AMemberListNeverReadsPastItsBytes) {
    MemberRecord member;
    member.userId = 5;
    const MemberRecord one[] = {member, member, member};
    const Bytes full = buildMemberList(one);
    struct Case {
        std::int32_t count;
        std::size_t keptBytes;
        std::size_t expected;
    };
    const Case cases[] = {
        {3, full.size(), 3},
        {1000000, full.size(), 3},  // a count past the end
        {-1, full.size(), 0},       // a negative count
        {3, full.size() - 1, 2},    // the last record cut
        {3, 24, 0},                 // no record at all
        {3, 10, 0},                 // not even the count
    };
    for (const Case& c : cases) {
        Bytes record(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.keptBytes));
        // The count fills bytes 20 to 23, so it can be written only when 24 bytes are left; the
        // 10-byte case has no place for it.
        if (record.size() >= 24) RecordWriter(record).putI32(20, c.count);
        EXPECT_EQ(readMemberList(record).size(), c.expected) << c.count << " " << c.keptBytes;
    }
}

TEST(RoomMessages, MemberInformationAnswer) {
    MemberInfo info;
    info.userId = 10003;
    info.nickname = "房主老王";
    info.sex = 1;
    info.age = 35;
    info.levelText = "VIP";
    Bytes answer = handMade(19002, 78);
    RecordWriter writer(answer);
    writer.putI32(20, 10003);
    writer.putSs(24, 30, "房主老王");
    writer.putI16(57, 1);
    writer.putI16(59, 35);
    writer.putSs(65, 10, "VIP");
    EXPECT_EQ(buildMemberInfoAnswer(info), answer);
    const MemberInfo read = readMemberInfoAnswer(answer);
    EXPECT_EQ(read.userId, 10003);
    EXPECT_EQ(read.nickname, "房主老王");
    EXPECT_EQ(read.sex, 1);
    EXPECT_EQ(read.age, 35);
    EXPECT_EQ(read.levelText, "VIP");
    EXPECT_FALSE(read.notPublic);
    // The user id would lie at 20, beyond these 12 bytes, so the reader must not make a value from
    // the 0xFF fill.
    EXPECT_EQ(readMemberInfoAnswer(Bytes(12, 0xFF)).userId, 0);  // no record: all zero
}

TEST(RoomMessages, BookmarkAndAccount) {
    Bytes bookmark = handMade(19020, 20);
    RecordWriter(bookmark).putI32(12, 1001);
    // The wire value marks a failure: 1 goes with stored == false.
    RecordWriter(bookmark).putI32(16, 1);
    EXPECT_EQ(buildBookmarkAnswer({RoomId{1001}, false}), bookmark);
    EXPECT_FALSE(readBookmarkAnswer(bookmark).stored);
    EXPECT_TRUE(readBookmarkAnswer(buildBookmarkAnswer({RoomId{1001}, true})).stored);

    Bytes figures = handMade(81112, 24);
    RecordWriter(figures).putI32(16, 500);
    // 2^40 does not fit in 32 bits and its low 32 bits are all zero, so a plain cast would send 0;
    // the builder must send 2147483647 instead.
    RecordWriter(figures).putI32(20, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(buildAccountFigures(500, std::int64_t{1} << 40), figures);  // held at the top
    EXPECT_EQ(readAccountFigures(figures).coins, 500);

    Bytes balance = handMade(10140, 24);
    RecordWriter(balance).putI32(20, 321);
    EXPECT_EQ(readCoinBalance(balance), 321);

    Bytes change = handMade(81020, 24);
    RecordWriter(change).putI32(8, 42);
    RecordWriter(change).putI32(16, 7);
    RecordWriter(change).putI32(20, 99);
    const CoinBalanceChange read = readCoinBalanceChange(change);
    EXPECT_EQ(idValue(read.userId), 42);
    EXPECT_EQ(read.result, coin_balance_change::kCoinsTooLow);
    EXPECT_EQ(read.coins, 99);

    Bytes score = handMade(20221, 30);
    RecordWriter(score).putI32(8, 42);
    RecordWriter(score).putI32(26, 15);
    EXPECT_EQ(idValue(readScoreIncrement(score).userId), 42);
    EXPECT_EQ(readScoreIncrement(score).added, 15);
}

TEST(RoomMessages, TheServersOwnNotices) {
    Bytes exit = handMade(19004, 25);
    RecordWriter(exit).putU8(20, 10);
    EXPECT_EQ(buildForcedExit(forced_exit::kLoggedInElsewhere), exit);
    // The key is written only after the comparison above, because buildForcedExit takes just a
    // reason and leaves bytes 21 to 24 as handMade does.
    RecordWriter(exit).putI32(21, 77);
    EXPECT_EQ(readForcedExit(exit).reason, 10);
    EXPECT_EQ(readForcedExit(exit).requestKey, 77);

    // The text travels as GBK and its length at 217 counts GBK bytes: these four characters take 8
    // bytes, not the 12 of UTF-8, so the record is 229 bytes long.
    const std::string gbk = utf8ToGbk("今晚维护");
    Bytes announcement = handMade(8001, 221 + gbk.size());
    RecordWriter(announcement).putI32(217, static_cast<std::int32_t>(gbk.size()));
    RecordWriter(announcement)
        .putBytes(221, {reinterpret_cast<const std::uint8_t*>(gbk.data()), gbk.size()});
    EXPECT_EQ(buildSystemAnnouncement("今晚维护"), announcement);
    EXPECT_EQ(readSystemAnnouncement(announcement), "今晚维护");
    // A negative length must give no result at all, which differs from an empty text.
    RecordWriter(announcement).putI32(217, -1);
    EXPECT_FALSE(readSystemAnnouncement(announcement));
    EXPECT_EQ(buildSystemAnnouncement(std::string(5000, 'x')).size(), 221u + 4096u);

    Bytes restart = handMade(8005, 272);
    RecordWriter(restart).putSs(16, 255, "升级");
    EXPECT_EQ(buildRestartNotice("升级"), restart);
    EXPECT_EQ(readRestartNotice(restart), "升级");

    Bytes kicked = handMade(9005, 52);
    // The kicker field can hold a negative marker in place of a member's id; -3 is the constant
    // kKickerRoomClosed.
    RecordWriter(kicked).putI32(8, -3);
    RecordWriter(kicked).putSs(16, 30, "管理员");
    RecordWriter(kicked).putI32(48, 1001);
    const MemberKicked kick = readMemberKicked(kicked);
    EXPECT_EQ(kick.kickerId, member_kicked::kKickerRoomClosed);
    EXPECT_EQ(kick.kickerName, "管理员");
    EXPECT_EQ(idValue(kick.kickedId), 1001);
}

}  // namespace
}  // namespace kiv
