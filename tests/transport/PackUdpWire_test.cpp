/*
 * Pins down the byte-level rules of the datagram format: counter wrap, the sender key, the
 * fragment header and the sorting of datagrams into kinds. The functions under test work on plain
 * values and buffers, so no socket is involved. Headers are written with the write functions and
 * then passed to classify, which ties both directions to the same layout.
 */
#include "transport/PackUdpWire.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv::packudp {
namespace {

// The counters stop short of their types' limits: message ids run from 0 to 65530 and packet ids
// from 0 to 2147483646, and each then restarts at 0.
TEST(PackUdpWire, IdCountersWrapWhereTheProtocolSays) {
    EXPECT_EQ(nextMessageId(0), 1);
    EXPECT_EQ(nextMessageId(65529), 65530);
    EXPECT_EQ(nextMessageId(65530), 0);
    EXPECT_EQ(nextPacketId(0), 1);
    EXPECT_EQ(nextPacketId(2147483645), 2147483646);
    EXPECT_EQ(nextPacketId(2147483646), 0);
}

TEST(PackUdpWire, SenderKeyMixesAddressAndPort) {
    // port 0x1234: (0x1234 << 16) | (~0x1234 & 0xFFFF) = 0x1234EDCB
    EXPECT_EQ(senderKey(0, 0x1234), 0x1234EDCBu);
    // The address is combined by exclusive or, so address 0 above leaves the port part visible
    // alone.
    EXPECT_EQ(senderKey(0x0100007F, 0x1234), 0x0100007Fu ^ 0x1234EDCBu);
}

TEST(PackUdpWire, FragmentHeaderLayoutIsLittleEndian) {
    // Three payload bytes follow the header because classify compares the datagram's size with the
    // length field, which is 3 here.
    std::vector<std::uint8_t> datagram(kFragmentHeaderBytes + 3, 0xAA);
    writeFragmentHeader(datagram.data(), {0x01020304, 0x0506, 0x0708, 0x090A, 3});
    // After the four marker bytes comes type E8 03, which is 1000, then packet id, message id,
    // total length, offset and length: 4 + 2 + 4 + 2 + 2 + 2 + 2 = 18 bytes.
    const std::vector<std::uint8_t> expected{0xFF, 0xFF, 0xFF, 0xFF, 0xE8, 0x03, 0x04, 0x03, 0x02,
                                             0x01, 0x06, 0x05, 0x08, 0x07, 0x0A, 0x09, 0x03, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(datagram.begin(), datagram.begin() + 18), expected);
    ASSERT_EQ(classify(datagram), DatagramKind::Fragment);
    const FragmentHeader header = readFragmentHeader(datagram);
    EXPECT_EQ(header.packetId, 0x01020304u);
    EXPECT_EQ(header.messageId, 0x0506);
    EXPECT_EQ(header.totalLength, 0x0708);
    EXPECT_EQ(header.offset, 0x090A);
    EXPECT_EQ(header.length, 3);
}

TEST(PackUdpWire, ClassifiesByMarkerTypeAndExactLength) {
    std::vector<std::uint8_t> ack(kAckBytes);
    writeAck(ack.data(), 77);
    std::vector<std::uint8_t> longAck = ack;
    longAck.push_back(0);
    std::vector<std::uint8_t> fragment(kFragmentHeaderBytes + 5);
    writeFragmentHeader(fragment.data(), {1, 1, 5, 0, 5});
    std::vector<std::uint8_t> shortFragment(fragment.begin(), fragment.end() - 1);
    std::vector<std::uint8_t> unknownType = ack;
    unknownType[4] = 0xEA;  // 1002
    std::vector<std::uint8_t> oversized(kFragmentHeaderBytes + 801);
    // The length field agrees with the real size, so only the limit of 800 can reject this one.
    writeFragmentHeader(oversized.data(), {1, 1, 801, 0, 801});

    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        DatagramKind kind;
    } cases[] = {
        {"five bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0xE8}, DatagramKind::Raw},
        {"no marker", {0xFE, 0xFF, 0xFF, 0xFF, 0xE8, 0x03, 0, 0, 0, 0}, DatagramKind::Raw},
        {"acknowledgement", ack, DatagramKind::Ack},
        {"acknowledgement of 11 bytes", longAck, DatagramKind::Malformed},
        {"fragment", fragment, DatagramKind::Fragment},
        {"fragment one byte short", shortFragment, DatagramKind::Malformed},
        {"unknown type", unknownType, DatagramKind::Malformed},
        {"payload over 800 bytes", oversized, DatagramKind::Malformed},
    };
    // A datagram too short for marker and type, or without the marker, is Raw; once both are
    // present, a bad type or size makes it Malformed.
    for (const auto& c : cases) EXPECT_EQ(classify(c.bytes), c.kind) << c.what;
}

}  // namespace
}  // namespace kiv::packudp
