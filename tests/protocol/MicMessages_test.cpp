/*
 * Checks the microphone messages in both directions: requests, lists, broadcasts and answers. A
 * test makes the expected record by hand, compares it with the builder's result and then gives the
 * same bytes to the reader. Requests mostly start from the shared room header, the other records
 * from the magic and code alone. Several tests go on to alter or shorten the record, which has to
 * happen after the comparison with the builder.
 */
#include "protocol/MicMessages.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/WireRecord.h"
#include "protocol/Commands.h"
#include "tests/protocol/HandMadeRecords.h"
#include "transport/MessageEnvelope.h"

namespace kiv {
namespace {

// The take request adds 1 + 2 + 2 bytes to the 26-byte room header, which makes 31; the leave
// request is the header alone.
TEST(MicMessages, TakeAndLeaveRequestsMatchHandMadeBytes) {
    Bytes take = withRoomHeader(30001, 31);
    take[26] = 5;
    // A writer keeps no bytes of its own: it writes straight into the vector, so a temporary one
    // is enough.
    RecordWriter(take).putI16(27, 301);
    RecordWriter(take).putI16(29, -2);
    EXPECT_EQ(buildMicRequest(kMe, {5, 301, -2}), take);
    const MicRequest read = readMicRequest(take);
    EXPECT_EQ(read.kind, 5);
    EXPECT_EQ(read.giftId, 301);
    EXPECT_EQ(read.giftCount, -2);

    const Bytes leave = withRoomHeader(30021, 26);
    EXPECT_EQ(buildLeaveMicRequest(kMe), leave);
    EXPECT_EQ(readLeaveMicRequest(leave).userId, kMe.userId);
    EXPECT_EQ(readLeaveMicRequest(leave).roomId, kMe.roomId);
}

TEST(MicMessages, ManagerOperationsMatchHandMadeBytes) {
    struct Case {
        std::int32_t code;
        std::size_t bytes;
        std::size_t nicknameAt;
        std::size_t memberAt;
        MicRecord (*build)(const SessionIdentity&, const MicOperation&);
        MicOperation (*read)(std::span<const std::uint8_t>);
    };
    // The nickname takes 1 + 30 bytes, so the member id follows 31 after it: 33 + 31 = 64 and 26 +
    // 31 = 57. The id ends the first two records, at 68 and 61. The third has one more byte, which
    // stays zero, as do the seven between header and nickname in 30031.
    const Case cases[] = {
        {30031, 68, 33, 64, buildPutOnMicRequest, readPutOnMicRequest},
        {30011, 61, 26, 57, buildForceOffMicRequest, readForceOffMicRequest},
        {30033, 62, 26, 57, buildAddMicTimeRequest, readAddMicTimeRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Bytes bytes = withRoomHeader(c.code, c.bytes);
        RecordWriter(bytes).putSs(c.nicknameAt, 30, "boss");
        RecordWriter(bytes).putI32(c.memberAt, -77);
        EXPECT_EQ(c.build(kMe, {"boss", UserId{-77}}), bytes);
        // Ties the hand-made size to the command table, so the table and the builders cannot drift
        // apart unnoticed.
        EXPECT_EQ(bytes.size(), findCommand(c.code)->length);
        const MicOperation read = c.read(bytes);
        EXPECT_EQ(read.ownNickname, "boss");
        EXPECT_EQ(idValue(read.memberId), -77);
    }
}

// This header has no entry key: the session key moves up to 16, where the room header keeps the
// entry key, and the session word to 20. withRoomHeader() would therefore put wrong bytes here.
// Bytes 22 to 26 stay zero.
TEST(MicMessages, ReorderRequestHasItsOwnHeader) {
    Bytes bytes = handMade(30035, 36);
    RecordWriter writer(bytes);
    writer.putI32(8, kMe.userId);
    writer.putI32(12, kMe.roomId);
    writer.putI32(16, kMe.sessionKey);
    writer.putI16(20, kMe.sessionWord);
    writer.putI32(27, 555);
    writer.putI32(31, 4);
    bytes[35] = 3;
    EXPECT_EQ(buildReorderMicQueueRequest({kMe, UserId{555}, 4, 3}), bytes);
    const QueueReorder read = readReorderMicQueueRequest(bytes);
    EXPECT_EQ(read.identity.userId, kMe.userId);
    EXPECT_EQ(read.identity.roomId, kMe.roomId);
    EXPECT_EQ(read.identity.sessionKey, kMe.sessionKey);
    EXPECT_EQ(read.identity.sessionWord, kMe.sessionWord);
    // kMe has an entry key, but the message has no place for it, so it comes back as zero.
    EXPECT_EQ(read.identity.entryKey, 0);
    EXPECT_EQ(idValue(read.memberId), 555);
    EXPECT_EQ(read.index, 4);
    EXPECT_EQ(read.direction, 3);
    EXPECT_EQ(buildMicRequest(kMe, {}).size(), findCommand(cmd::kMicRequest)->length);
    EXPECT_EQ(buildLeaveMicRequest(kMe).size(), findCommand(cmd::kLeaveMic)->length);
    EXPECT_EQ(bytes.size(), findCommand(cmd::kReorderMicQueue)->length);
}

// Makes one list entry of 4 + 2 + 1 + 4 + 2 + 4 + 4 = 21 bytes. The address and port are fixed and
// must stay equal to those in the entries of the test below.
Bytes entryBytes(std::int32_t id, std::int16_t index, std::uint8_t kind, std::int32_t used,
                 std::int32_t allowed) {
    Bytes entry(21);
    RecordWriter writer(entry);
    writer.putI32(0, id);
    writer.putI16(4, index);
    entry[6] = kind;
    writer.putU32(7, 0x0A000001);
    writer.putU16(11, 9000);
    writer.putI32(13, used);
    writer.putI32(17, allowed);
    return entry;
}

// Both lists hold the same entries and differ in the code and in where the count stands. The
// entries begin right after the four bytes of the count.
TEST(MicMessages, MicListsCarryTwentyOneByteEntriesAtTheirOffsets) {
    const MicEntry entries[] = {{UserId{10}, 0, 1, 0x0A000001, 9000, 1500, 600000},
                                {UserId{11}, -1, 3, 0x0A000001, 9000, 0, -1}};
    struct Case {
        std::int32_t code;
        std::size_t countAt;
        MicRecord (*build)(std::span<const MicEntry>);
        std::vector<MicEntry> (*read)(std::span<const std::uint8_t>);
    };
    const Case cases[] = {{8000, 16, buildMicList, readMicList},
                          {20122, 20, buildEntryMicList, readEntryMicList}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // 42 is two entries of 21 bytes, which puts the second one at countAt + 4 + 21 = countAt +
        // 25.
        Bytes bytes = handMade(c.code, c.countAt + 4 + 42);
        RecordWriter(bytes).putI32(c.countAt, 2);
        RecordWriter(bytes).putBytes(c.countAt + 4, entryBytes(10, 0, 1, 1500, 600000));
        RecordWriter(bytes).putBytes(c.countAt + 25, entryBytes(11, -1, 3, 0, -1));
        EXPECT_EQ(c.build(std::span<const MicEntry>(entries)), bytes);
        const auto read = c.read(bytes);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(idValue(read[1].memberId), 11);
        EXPECT_EQ(read[1].publicMicIndex, -1);
        EXPECT_EQ(read[1].kind, 3);
        EXPECT_EQ(read[1].timeAllowedMs, -1);
        EXPECT_EQ(read[0].mediaAddress, 0x0A000001u);
        EXPECT_EQ(read[0].mediaPort, 9000);
        EXPECT_EQ(read[0].timeUsedMs, 1500);
        // A count beyond the bytes stops at the last whole entry; a negative one reads nothing.
        RecordWriter(bytes).putI32(c.countAt, 1000);
        // Leaves 21 + 20 bytes of entries, so only the first is whole although the count says
        // 1000.
        bytes.resize(bytes.size() - 1);
        EXPECT_EQ(c.read(bytes).size(), 1u);
        RecordWriter(bytes).putI32(c.countAt, -1);
        EXPECT_TRUE(c.read(bytes).empty());
    }
}

TEST(MicMessages, QueuePositionsAndReorderBroadcast) {
    const UserId queue[] = {UserId{7}, UserId{8}, UserId{9}};
    // An entry takes eight bytes, the id and a second word that the builder leaves zero, so three
    // of them need 24 bytes after the count.
    Bytes positions = handMade(8011, 20 + 24);
    RecordWriter(positions).putI32(16, 3);
    for (int i = 0; i < 3; ++i) RecordWriter(positions).putI32(20 + 8 * i, 7 + i);
    EXPECT_EQ(buildMicQueuePositions(queue), positions);
    RecordWriter(positions).putI32(24, 0x5555);  // the second word of an entry is not read
    EXPECT_EQ(readMicQueuePositions(positions), std::vector<UserId>(queue, queue + 3));

    // Shows member 9 moving from index 2 to index 0, which turns the queue 7, 8, 9 into 9, 7, 8.
    // The new queue travels whole, in the same eight-byte entries, from offset 40.
    Bytes reordered = handMade(8035, 40 + 24);
    RecordWriter writer(reordered);
    writer.putI32(8, 42);
    writer.putI32(23, 2);
    writer.putI32(27, 9);
    writer.putI32(31, 0);
    reordered[35] = 0;
    writer.putI32(36, 3);
    writer.putI32(40, 9);
    writer.putI32(48, 7);
    writer.putI32(56, 8);
    const UserId after[] = {UserId{9}, UserId{7}, UserId{8}};
    EXPECT_EQ(buildMicQueueReordered({UserId{42}, 2, UserId{9}, 0, 0, {after, after + 3}}),
              reordered);
    const MicQueueReordered read = readMicQueueReordered(reordered);
    EXPECT_EQ(idValue(read.managerId), 42);
    EXPECT_EQ(read.oldIndex, 2);
    EXPECT_EQ(idValue(read.movedId), 9);
    EXPECT_EQ(read.newIndex, 0);
    EXPECT_EQ(read.queue, std::vector<UserId>(after, after + 3));
    reordered.resize(50);  // one whole entry and a part
    EXPECT_EQ(readMicQueueReordered(reordered).queue.size(), 1u);
}

// Both broadcasts hold two people, each an id and a nickname, at 8 and 16 and at 47 and 51. Their
// order is opposite: 8033 puts the member first and the initiator second, 9014 the initiator
// first.
TEST(MicMessages, TakenAndLeftBroadcastsMatchHandMadeBytes) {
    Bytes taken = handMade(8033, 106);
    RecordWriter t(taken);
    t.putI32(8, 100);
    t.putSs(16, 30, "Ann");
    t.putI32(47, 200);
    t.putSs(51, 30, "Bob");
    taken[86] = 6;
    taken[87] = 1;
    t.putI16(88, 2);
    t.putU32(90, 0x7F000001);
    t.putU16(94, 7100);
    t.putI32(96, 10);
    t.putI32(100, 300000);
    t.putI16(104, -1);
    EXPECT_EQ(buildMicTaken({UserId{100}, "Ann", UserId{200}, "Bob", 6, 1, 2, 0x7F000001, 7100, 10,
                             300000, -1}),
              taken);
    // Overwrites the name only now, since the builder's result had to match the plain one.
    t.putSs(16, 30, "<b>Ann</b>");
    const MicTaken read = readMicTaken(taken);
    EXPECT_EQ(read.memberNickname, "bAnn/b");  // angle brackets never reach the views
    EXPECT_EQ(idValue(read.initiatorId), 200);
    EXPECT_EQ(read.previousKind, 6);
    EXPECT_EQ(read.newKind, 1);
    EXPECT_EQ(read.publicMicIndex, 2);
    EXPECT_EQ(read.mediaPort, 7100);
    EXPECT_EQ(read.timeAllowedMs, 300000);
    EXPECT_EQ(read.queuePosition, -1);
    // Cut short, the rest reads as zero.
    EXPECT_EQ(readMicTaken(std::span(taken).first(90)).mediaAddress, 0u);

    Bytes left = handMade(9014, 86);
    RecordWriter l(left);
    l.putI32(8, -2);
    l.putSs(16, 30, "sys");
    l.putI32(47, 100);
    l.putSs(51, 30, "Ann");
    l.putI16(82, -1);
    l.putI16(84, 3);
    EXPECT_EQ(buildMicLeft({-2, "sys", UserId{100}, "Ann", -1, 3}), left);
    const MicLeft gone = readMicLeft(left);
    // The initiator's id in this message is a plain number, not a UserId, and can be negative, as
    // the -2 here shows.
    EXPECT_EQ(gone.initiatorId, -2);
    EXPECT_EQ(gone.initiatorNickname, "sys");
    EXPECT_EQ(idValue(gone.memberId), 100);
    EXPECT_EQ(gone.publicMicIndex, -1);
    EXPECT_EQ(gone.reason, 3);
}

// The sizes follow from the last field: a nickname at 51 ends at 51 + 31 = 82, one at 16 at 47,
// and a two-byte port at 41 at 43.
TEST(MicMessages, TimeAddedVideoClosedAndSendingGranted) {
    Bytes added = handMade(8034, 82);
    RecordWriter(added).putI32(8, 5);
    RecordWriter(added).putSs(16, 30, "m");
    RecordWriter(added).putI32(47, 6);
    RecordWriter(added).putSs(51, 30, "boss");
    EXPECT_EQ(buildMicTimeAdded({UserId{5}, "m", UserId{6}, "boss"}), added);
    EXPECT_EQ(readMicTimeAdded(added).managerNickname, "boss");
    EXPECT_EQ(idValue(readMicTimeAdded(added).memberId), 5);

    Bytes closed = handMade(8098, 47);
    RecordWriter(closed).putI32(8, 5);
    RecordWriter(closed).putSs(16, 30, "m");
    EXPECT_EQ(buildVideoClosed({UserId{5}, "m"}), closed);
    EXPECT_EQ(readVideoClosed(closed).memberNickname, "m");

    Bytes granted = handMade(11107, 43);
    RecordWriter(granted).putI32(32, 77);
    granted[36] = 2;
    RecordWriter(granted).putU32(37, 0xC0A80001);
    // 65000 is above 32767, so a port read as a signed 16-bit number would come back negative and
    // fail below.
    RecordWriter(granted).putU16(41, 65000);
    EXPECT_EQ(buildSendingGranted({77, 2, 0xC0A80001, 65000}), granted);
    const SendingGranted read = readSendingGranted(granted);
    EXPECT_EQ(read.requestKey, 77);
    EXPECT_EQ(read.kind, 2);
    EXPECT_EQ(read.mediaAddress, 0xC0A80001u);
    EXPECT_EQ(read.mediaPort, 65000);
}

// The place and width of the result depend on the answer: four signed bytes at 16 in 30002, 30012
// and 30032, but the single last byte in 30034 and 30036. Only 30002 also carries the request key,
// at 8.
TEST(MicMessages, AnswersCarryTheirResultsAtTheirOffsets) {
    Bytes take = handMade(30002, 20);
    RecordWriter(take).putI32(8, 31);
    RecordWriter(take).putI32(16, 8);
    EXPECT_EQ(buildMicRequestAnswer({31, 8}), take);
    EXPECT_EQ(readMicRequestAnswer(take).requestKey, 31);
    EXPECT_EQ(readMicRequestAnswer(take).result, 8);

    Bytes off = handMade(30012, 20);
    RecordWriter(off).putI32(16, 1);
    EXPECT_EQ(buildForceOffMicAnswer(1), off);
    EXPECT_EQ(readForceOffMicAnswer(off), 1);

    Bytes on = handMade(30032, 20);
    RecordWriter(on).putI32(16, -2);
    EXPECT_EQ(buildPutOnMicAnswer(-2), on);
    EXPECT_EQ(readPutOnMicAnswer(on), -2);

    Bytes time = handMade(30034, 62);
    time[61] = 3;
    EXPECT_EQ(buildAddMicTimeAnswer(3), time);
    EXPECT_EQ(readAddMicTimeAnswer(time), 3);

    Bytes reorder = handMade(30036, 23);
    reorder[22] = 1;
    EXPECT_EQ(buildReorderMicQueueAnswer(1), reorder);
    EXPECT_EQ(readReorderMicQueueAnswer(reorder), 1);
    // Without its last byte the answer has no result, and the reader gives 0. A caller cannot tell
    // this from a result of 0 that was really sent.
    EXPECT_EQ(readReorderMicQueueAnswer(std::span(reorder).first(22)), 0);
}

}  // namespace
}  // namespace kiv
