/*
 * Checks the two headers that carry a session's identity, one for the hall and one for rooms. The
 * writers are compared with literal bytes first, then the readers are run on what the writers put,
 * so the round trip rests on a layout already pinned down. The last test cuts a room header short.
 */
#include "protocol/MessageHeaders.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/Commands.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// No two fields share a byte value, so swapped fields or a reversed byte order show up: 0x01020304
// must appear as 04 03 02 01.
const SessionIdentity kIdentity{0x01020304, 0x11121314, 0x21222324, 0x31323334, 0x4142};

TEST(MessageHeaders, HeadersAreLaidOutFieldByField) {
    Bytes hall(kHallHeaderBytes), room(kRoomHeaderBytes);
    RecordWriter hallWriter(hall), roomWriter(room);
    writeHallHeader(hallWriter, cmd::kHallProbe, kIdentity);
    writeRoomHeader(roomWriter, cmd::kLeave, kIdentity);

    // The two layouts part at offset 8: here the entry key comes first and then the user id, while
    // the room header has user, room and entry key. Reading one with the other's reader would mix
    // up the ids.
    const Bytes expectedHall{0x5C, 0x93, 0x0C, 0x00, 0x18, 0x27, 0x00, 0x00, 0x24, 0x23, 0x22,
                             0x21, 0x04, 0x03, 0x02, 0x01, 0x34, 0x33, 0x32, 0x31, 0x42, 0x41};
    const Bytes expectedRoom{0x5C, 0x93, 0x0C, 0x00, 0x2F, 0x4E, 0x00, 0x00, 0x04,
                             0x03, 0x02, 0x01, 0x14, 0x13, 0x12, 0x11, 0x24, 0x23,
                             0x22, 0x21, 0x34, 0x33, 0x32, 0x31, 0x42, 0x41};
    EXPECT_EQ(hall, expectedHall);
    EXPECT_EQ(room, expectedRoom);
}

TEST(MessageHeaders, ReadersTakeWhatTheWritersPut) {
    Bytes hall(kHallHeaderBytes), room(kRoomHeaderBytes);
    RecordWriter hallWriter(hall), roomWriter(room);
    writeHallHeader(hallWriter, cmd::kLogin, kIdentity);
    writeRoomHeader(roomWriter, cmd::kJoin, kIdentity);

    const SessionIdentity fromHall = readHallHeader(hall);
    EXPECT_EQ(fromHall.userId, kIdentity.userId);
    EXPECT_EQ(fromHall.roomId, 0);  // the hall header has no room
    EXPECT_EQ(fromHall.entryKey, kIdentity.entryKey);
    EXPECT_EQ(fromHall.sessionKey, kIdentity.sessionKey);
    EXPECT_EQ(fromHall.sessionWord, kIdentity.sessionWord);

    const SessionIdentity fromRoom = readRoomHeader(room);
    EXPECT_EQ(fromRoom.userId, kIdentity.userId);
    EXPECT_EQ(fromRoom.roomId, kIdentity.roomId);
    EXPECT_EQ(fromRoom.entryKey, kIdentity.entryKey);
    EXPECT_EQ(fromRoom.sessionKey, kIdentity.sessionKey);
    EXPECT_EQ(fromRoom.sessionWord, kIdentity.sessionWord);
}

TEST(MessageHeaders, ShortRecordsReadAsZero) {
    const Bytes stub{0x5C, 0x93, 0x0C, 0x00, 0x2F, 0x4E, 0x00, 0x00, 0x04, 0x03};
    // The user id starts at 8 and only two of its four bytes are there; the field reads as 0, not
    // as the partial value 0x0304.
    const SessionIdentity identity = readRoomHeader(stub);
    EXPECT_EQ(identity.userId, 0);
    EXPECT_EQ(identity.sessionWord, 0);
}

}  // namespace
}  // namespace kiv
