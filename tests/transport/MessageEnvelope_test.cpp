/*
 * Checks the sealed record format and the link that carries it. The first tests call sealRecord
 * and openRecord directly with one fixed cipher, on records built by recordWith or by hand. The
 * ServerLink tests then send such sealed bytes over loopback UDP, so records pass through the
 * link's reception into the queue that takeRecord empties. Waits in those tests end after five
 * seconds, so a lost datagram shows up as a failed expectation.
 */
#include "transport/MessageEnvelope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <optional>
#include <thread>

#include "foundation/ManualEventLoop.h"
#include "protocol/Commands.h"
#include "tests/fakes/LoopbackUdp.h"
#include "transport/ServerLink.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

const TEncrypt kCipher("0123456789abcdef0123456789abcdef");

// Only the first eight bytes are filled, magic at 0 and code at 4; the rest stay zero. The length
// must be at least 8 for both fields to fit.
Bytes recordWith(std::int32_t magic, std::int32_t code, std::size_t length) {
    Bytes record(length);
    RecordWriter writer(record);
    writer.putI32(0, magic);
    writer.putI32(4, code);
    return record;
}

Bytes sealed(const Bytes& record) {
    Bytes wire;
    sealRecord(kCipher, record, wire);
    return wire;
}

// 75 bytes need ten 8-byte blocks, so 80 + 4 for the length field makes 84. A record of 8 bytes
// fills one block exactly and gains no extra one: 8 + 4 = 12.
TEST(MessageEnvelope, WireLengthIsTheCipherBlocksPlusTheLengthField) {
    EXPECT_EQ(sealed(recordWith(kMessageMagic, cmd::kLogin, 75)).size(), 84u);
    EXPECT_EQ(sealed(recordWith(kMessageMagic, cmd::kLogin, 8)).size(), 12u);
}

// Code -1 has its own case because a signed comparison with the upper bound alone would let it
// through. The 13 zero bytes leave 9 after the 4-byte length field, which is not a whole number of
// blocks.
TEST(MessageEnvelope, AcceptsOnlyTheMagicAndCodesBelow100000) {
    const struct {
        const char* what;
        Bytes wire;
        bool accepted;
    } cases[] = {
        {"code 0", sealed(recordWith(kMessageMagic, 0, 8)), true},
        {"code 99999", sealed(recordWith(kMessageMagic, 99999, 30)), true},
        {"code 100000", sealed(recordWith(kMessageMagic, 100000, 30)), false},
        {"negative code", sealed(recordWith(kMessageMagic, -1, 30)), false},
        {"wrong magic", sealed(recordWith(824157, cmd::kJoinAnswer, 30)), false},
        {"shorter than 8 bytes", sealed(Bytes{0x5C, 0x93, 0x0C, 0x00, 1, 0, 0}), false},
        {"cipher part not a multiple of 8", Bytes(13, 0), false},
        {"nothing", Bytes{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openRecord(kCipher, c.wire).has_value(), c.accepted) << c.what;
}

TEST(MessageEnvelope, ARecordSurvivesTheRoundTripWithItsTextFieldCut) {
    Bytes record(75);
    RecordWriter writer(record);
    writer.putI32(0, kMessageMagic);
    writer.putI32(4, cmd::kLogin);
    // The field starts with a length byte, so a capacity of 30 at offset 12 covers bytes 12 to 42.
    // Of the 40 characters 30 are kept, and the length byte holds 30.
    writer.putSs(12, 30, std::string(40, 'n'));

    const auto opened = openRecord(kCipher, sealed(record));
    ASSERT_TRUE(opened);
    // Equality covers the size as well: 75 bytes come back, not the 80 that were enciphered.
    EXPECT_EQ(*opened, record);
    EXPECT_EQ(recordCommand(*opened), cmd::kLogin);
    EXPECT_EQ((*opened)[12], 30);
    EXPECT_EQ(RecordReader(*opened).getSs(12, 30), std::string(30, 'n'));
}

TEST(ServerLink, QueuesOnlyAcceptedRecordsInArrivalOrder) {
    ManualEventLoop loop;
    ServerLink link(loop, kCipher);
    link.open();
    TPackUdp server(loop);
    std::mutex mutex;
    std::condition_variable heard;
    std::uint16_t clientPort = 0;
    // The link's port is learned from the source of its first packet. The handler runs while the
    // test thread waits, so it writes clientPort under the mutex.
    server.OnReceive = [&](TPackUdp&, std::uint32_t, std::span<const std::uint8_t>,
                           std::uint16_t port) {
        std::lock_guard lock(mutex);
        clientPort = port;
        heard.notify_all();
    };
    server.setActive(true);
    link.setServer(loopbackAddress(), server.boundPort());

    link.send(recordWith(kMessageMagic, cmd::kJoin, 76));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(heard.wait_for(lock, std::chrono::seconds(5), [&] { return clientPort != 0; }));
    }
    // The two bad records, one with a code out of range and one with a wrong magic, sit between
    // the good ones. Reading the last good one therefore means the link has already had to judge
    // them.
    for (const Bytes& record :
         {recordWith(kMessageMagic, cmd::kJoinAnswer, 34), recordWith(kMessageMagic, 100000, 34),
          recordWith(7, cmd::kJoinAnswer, 34),
          recordWith(kMessageMagic, cmd::kKeepAliveAnswer, 26)}) {
        server.send(loopbackAddress(), clientPort, sealed(record));
    }

    std::vector<std::int32_t> codes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (codes.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        if (auto inbound = link.takeRecord()) {
            codes.push_back(recordCommand(inbound->record));
            EXPECT_EQ(inbound->sourcePort, server.boundPort());
            EXPECT_EQ(inbound->sourceAddress, loopbackAddress());
        }
    }
    EXPECT_EQ(codes, (std::vector<std::int32_t>{cmd::kJoinAnswer, cmd::kKeepAliveAnswer}));
    EXPECT_EQ(link.droppedRecords(), 2u);
}

// The receive thread keeps queueing records while the link goes; it must be stopped before the
// queue it pushes into is destroyed (asan reports the push otherwise).
TEST(ServerLink, DestructionStopsReceptionBeforeTheQueueGoes) {
    ManualEventLoop loop;
    const Bytes wire = sealed(recordWith(kMessageMagic, cmd::kJoinAnswer, 34));
    std::atomic<std::uint16_t> target{0};
    std::atomic<bool> flooding{true};
    std::thread flooder([&] {
        LoopbackUdp sender;
        while (flooding) {
            if (const std::uint16_t port = target; port != 0) sender.sendTo(wire, port);
        }
    });
    int deafRounds = 0;
    for (int round = 0; round < 50; ++round) {
        // The optional lets reset() destroy the link at a chosen moment, while the flooder is
        // still sending to its port.
        std::optional<ServerLink> link(std::in_place, loop, kCipher);
        link->open();
        target = link->transport().boundPort();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool heard = false;
        // A record must have come through first; otherwise the link could be destroyed before
        // reception had begun and the round would prove nothing.
        while (!heard && std::chrono::steady_clock::now() < deadline)
            heard = link->takeRecord().has_value();
        // Counted rather than asserted here, because a fatal assertion would return with flooder
        // still joinable, and destroying a joinable std::thread ends the process.
        if (!heard) ++deafRounds;
        link.reset();
    }
    // Must come before join(), since the flooder loops until it sees this flag.
    flooding = false;
    flooder.join();
    EXPECT_EQ(deafRounds, 0);
}

}  // namespace
}  // namespace kiv
