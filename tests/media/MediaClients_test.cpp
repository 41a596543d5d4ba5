/*
 * Drives the publishing and receiving media clients against fake UDP servers on loopback, with a
 * ManualEventLoop for time. A test connects a client, reads its registration request from the fake
 * server and answers to the port the request came from. It then pumps the loop with settle until
 * the state changes, because answers reach the client through its receive thread and the loop. The
 * publisher sends its media from the port it registered on, while the receiver opens a second
 * endpoint and subscribes to the relay named in its answer. Retries and keep-alives are checked by
 * moving the virtual clock.
 */
#include "media/kivMediaUdp.h"
#include "media/uMediaClients.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DeploySettings.h"
#include "foundation/ManualEventLoop.h"
#include "foundation/TextUtils.h"
#include "protocol/MediaMessages.h"
#include "tests/fakes/LoopbackUdp.h"
#include "tests/media/MediaTestSupport.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::uint32_t kLoopback = loopbackAddress();
const std::string kKey(deploy_defaults::kScrambleKey);
constexpr std::int32_t kLoginKey = 123456789;

// Reads a little-endian value, so bytes B8 0B 00 00 give 3000. The top byte is made unsigned
// before the shift, since a plain int holding 128 or more would leave its range when shifted by
// 24. The caller must have four bytes from `at` on.
std::int32_t i32At(const Bytes& b, std::size_t at) {
    return static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                     std::uint32_t(b[at + 3]) << 24);
}

// The registration message a client sent, checked field by field.
void expectRegistration(const Datagram& d, std::int32_t code, std::int32_t userId) {
    // The layout adds up to 33: code at 0, key length at 4, a 20-byte key field at 5, user id at
    // 25 and a last integer at 29. A failed ASSERT leaves just this helper, so the calling test
    // still runs on.
    ASSERT_EQ(d.bytes.size(), 33u);
    EXPECT_EQ(i32At(d.bytes, 0), code);
    const std::size_t keyLength = d.bytes[4];
    // A longer key text would run into the user id at 25.
    ASSERT_LE(keyLength, 20u);
    const std::string keyText(d.bytes.begin() + 5, d.bytes.begin() + 5 + keyLength);
    // The login key travels as scrambled hex of its decimal text, so undoing it with the client's
    // own scramble key must give the digits back.
    EXPECT_EQ(unscrambleHex(keyText, kKey), std::to_string(kLoginKey));
    EXPECT_EQ(i32At(d.bytes, 25), userId);
    EXPECT_EQ(i32At(d.bytes, 29), 0);
}

// ---- Publisher ----

class SendClientTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the client goes before the loop it was given.
    ManualEventLoop loop{5000};
    LoopbackUdp server;
    // The 0 is the user id that the registration carries and that an acceptance has to repeat.
    TSendClient client{loop, 0, kLoginKey, kKey};
};

TEST_F(SendClientTest, RegistersThenSendsFromTheSamePort) {
    // A send before connect fails and puts nothing on the wire: the first datagram the server
    // reads below must be the registration.
    EXPECT_FALSE(client.sendData(2, bytesOf("early")));
    client.connect(kLoopback, server.port());
    EXPECT_EQ(client.state(), MediaClientState::Registering);
    const auto request = server.receive();
    ASSERT_TRUE(request);
    expectRegistration(*request, 3000, 0);

    // The first field is the result, 0 for accepted, and the second the user id.
    server.sendTo(buildPublishAnswer({0, 0}), request->port);
    ASSERT_TRUE(settle(loop, [&] { return client.connected(); }));
    EXPECT_EQ(client.state(), MediaClientState::Connected);

    EXPECT_TRUE(client.sendData(2, bytesOf("abc")));
    const auto data = server.receive();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->port, request->port);
    EXPECT_EQ(data->bytes, buildMediaDataPacket(0, 2, bytesOf("abc")));
    // No keep-alive: nothing more goes out while time passes.
    loop.advance(60000);
    EXPECT_FALSE(server.receive(0));
}

TEST_F(SendClientTest, GivesUpAfterTenUnansweredRequestsTwoSecondsApart) {
    client.connect(kLoopback, server.port());
    int requests = 0;
    // The first request goes out with connect and the tenth at 18 s. At 20 and 22 s the formula
    // would give 11 and 12, so the cap at 10 checks that the client has stopped asking.
    for (int second = 0; second <= 22; second += 2) {
        while (auto d = server.receive(0)) {
            expectRegistration(*d, 3000, 0);
            ++requests;
        }
        EXPECT_EQ(requests, std::min(second / 2 + 1, 10)) << second;
        loop.advance(2000);
    }
    EXPECT_EQ(client.state(), MediaClientState::NoAnswer);
    EXPECT_FALSE(client.endpoint().active());
}

// One client runs through the whole table, so this also checks that connect starts afresh from
// Refused and from Connected.
TEST_F(SendClientTest, RefusalsAndAnswersOfTheWrongShape) {
    struct Case {
        const char* name;
        Bytes answer;
        bool ignored;  // then the acceptance sent after it still connects
    };
    // One byte more than the 13 of a proper answer is enough to have it ignored.
    Bytes longAnswer = buildPublishAnswer({0, 0});
    longAnswer.push_back(0);
    const Case cases[] = {
        {"refused", buildPublishAnswer({1, 0}), false},
        {"someone else's id", buildPublishAnswer({0, 77}), false},
        {"14 bytes", longAnswer, true},
        {"a receiver's answer", buildReceiveAnswer({kLoopback, 1, ""}), true},
    };
    for (const Case& c : cases) {
        client.connect(kLoopback, server.port());
        const auto request = server.receive();
        ASSERT_TRUE(request);
        server.sendTo(c.answer, request->port);
        // An ignored answer leaves nothing to observe by itself. The valid acceptance after it
        // shows that the registration was still open.
        if (c.ignored) server.sendTo(buildPublishAnswer({0, 0}), request->port);
        const MediaClientState expected =
            c.ignored ? MediaClientState::Connected : MediaClientState::Refused;
        ASSERT_TRUE(settle(loop, [&] { return client.state() == expected; })) << c.name;
        EXPECT_EQ(client.connected(), c.ignored) << c.name;
        EXPECT_EQ(client.endpoint().active(), c.ignored) << c.name;
        // Empties the server's queue, so that the next case does not take a leftover datagram for
        // its own request.
        while (server.receive(0)) {
        }
    }
}

TEST_F(SendClientTest, ALateRefusalLeavesAConnectedPublisherConnected) {
    client.connect(kLoopback, server.port());
    const auto request = server.receive();
    ASSERT_TRUE(request);
    server.sendTo(buildPublishAnswer({0, 0}), request->port);
    ASSERT_TRUE(settle(loop, [&] { return client.connected(); }));
    ASSERT_TRUE(client.sendData(2, bytesOf("m")));
    // Takes the data packet off the socket, so that the next receive waits for the answer to the
    // resend request.
    ASSERT_TRUE(server.receive());
    server.sendTo(buildPublishAnswer({1, 0}), request->port);
    // The answer to this resend request comes after the refusal was read and handed on.
    server.sendTo(buildResendRequest(0, 2), request->port);
    ASSERT_TRUE(server.receive());
    // Runs whatever the refusal posted to the loop. Without this the state could look right merely
    // because the refusal was still queued.
    loop.runPending();
    EXPECT_EQ(client.state(), MediaClientState::Connected);
    EXPECT_TRUE(client.sendData(2, bytesOf("n")));
}

// ---- Receiver ----

class RecvTest : public ::testing::Test {
protected:
    // Answers the receiver's registration with this relay, and returns where the client's
    // registration came from.
    Datagram answerRegistration(std::uint32_t relayAddress) {
        auto request = server.receive();
        // EXPECT rather than ASSERT, because ASSERT can be used only in functions that return
        // void. The empty Datagram keeps the caller from reading a missing request.
        EXPECT_TRUE(request);
        if (!request) return {};
        expectRegistration(*request, 1501, kMember);
        server.sendTo(buildReceiveAnswer({relayAddress, relay.port(), "relay one"}), request->port);
        return *request;
    }

    static constexpr std::int32_t kMember = 4242;
    ManualEventLoop loop{5000};
    LoopbackUdp server;
    LoopbackUdp relay;
    // As a fixture member it outlives the receivers that the tests create locally, whose threads
    // write into it.
    MediaInbox packs;
};

TEST_F(RecvTest, RegistersSubscribesOnItsOwnPortAndDeliversPayloads) {
    TkivRecvUDP receiver(loop, kKey);
    receiver.OnAVPack = [&](TkivRecvUDP&, std::uint8_t channel,
                            std::span<const std::uint8_t> payload) {
        // The channel is stored in the inbox's address field, which is why the checks below
        // compare got->address with 2 and 1.
        packs.add(channel, 0, payload);
    };
    // The two true flags ask for video and audio and end up as mask 0x3. The last flag marks a
    // local receiver.
    receiver.start(kMember, "nick", kLoginKey, true, true, server.port(), kLoopback, false);
    const Datagram registration = answerRegistration(kLoopback);
    ASSERT_TRUE(settle(loop, [&] { return receiver.client()->connected(); }));
    EXPECT_EQ(receiver.client()->relayText(), "relay one");

    const auto subscribe = relay.receive();
    ASSERT_TRUE(subscribe);
    EXPECT_EQ(subscribe->bytes, buildSubscribeRequest({kMember, 0x3}));  // video and audio
    EXPECT_NE(subscribe->port, registration.port);  // the media endpoint has its own port

    relay.sendTo(buildMediaDataPacket(5000, 2, bytesOf("audio")), subscribe->port);
    relay.sendTo(buildMediaDataPacket(5000, 1, {}), subscribe->port);  // empty: not raised
    relay.sendTo(buildMediaDataPacket(7000, 1, bytesOf("video")), subscribe->port);
    // If the empty packet had been raised, it would come between these two as channel 1 without
    // bytes.
    auto got = packs.next();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->address, 2u);
    EXPECT_EQ(got->bytes, bytesOf("audio"));
    got = packs.next();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->address, 1u);
    EXPECT_EQ(got->bytes, bytesOf("video"));

    loop.advance(29999);
    EXPECT_FALSE(relay.receive(0));
    loop.advance(1);  // the keep-alive, every 30 s
    const auto again = relay.receive();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bytes, buildSubscribeRequest({kMember, 0x3}));
    EXPECT_EQ(again->port, subscribe->port);

    receiver.stop();
    // UDP may lose a datagram, and stop sends the unsubscribe twice. Both copies come from the
    // subscription's port, and no third follows.
    for (int i = 0; i < 2; ++i) {
        const auto bye = relay.receive();
        ASSERT_TRUE(bye);
        EXPECT_EQ(bye->bytes, buildUnsubscribeRequest(kMember));
        EXPECT_EQ(bye->port, subscribe->port);
    }
    EXPECT_FALSE(relay.receive(0));
}

// An answer that names relay address 0 counts as a refusal, although the registration itself was
// answered.
TEST_F(RecvTest, RelayAddressZeroLeavesStateThreeWithoutSubscription) {
    TRecvClient client(loop, kMember, kLoginKey, kKey);
    client.setChannel(0, true);
    client.connect(kLoopback, server.port());
    answerRegistration(0);
    ASSERT_TRUE(settle(loop, [&] { return client.state() == MediaClientState::Refused; }));
    EXPECT_FALSE(client.connected());
    // Long enough for two keep-alives and a whole run of ten requests, so silence on both sockets
    // shows that neither timer is running.
    loop.advance(60000);
    EXPECT_FALSE(relay.receive(0));
    EXPECT_FALSE(server.receive(0));  // and no more registration attempts
}

TEST_F(RecvTest, GivesUpAfterTenUnansweredRequests) {
    TRecvClient client(loop, kMember, kLoginKey, kKey);
    client.connect(kLoopback, server.port());
    // One jump fires the timers that fall due on the way. The requests wait in the server's socket
    // and are counted afterwards.
    loop.advance(20000);
    int requests = 0;
    while (auto d = server.receive(0)) {
        expectRegistration(*d, 1501, kMember);
        ++requests;
    }
    EXPECT_EQ(requests, 10);
    EXPECT_EQ(client.state(), MediaClientState::NoAnswer);
}

TEST_F(RecvTest, ChannelMaskChangesAreSentWhileConnected) {
    TRecvClient client(loop, kMember, kLoginKey, kKey);
    client.connect(kLoopback, server.port());
    answerRegistration(kLoopback);
    ASSERT_TRUE(settle(loop, [&] { return client.connected(); }));
    const auto first = relay.receive();
    ASSERT_TRUE(first);
    // With no channel chosen the client still subscribes, with an empty mask.
    EXPECT_EQ(first->bytes, buildSubscribeRequest({kMember, 0}));

    struct Step {
        int index;
        bool on;
        std::uint32_t mask;
        bool sent;
    };
    // Channel n is bit n-1, and each step builds on the mask before it. Channel 32 adds
    // 0x80000000, and turning channel 1 off clears bit 0. Indexes 33 and -1 are out of range and
    // change nothing. Index 0 is lopsided: on sets channels 1 to 24, off clears all 32 bits.
    const Step steps[] = {
        {0, true, 0x00FFFFFF, true},   // all channels means 1 to 24
        {0, true, 0x00FFFFFF, false},  // unchanged: nothing sent
        {32, true, 0x80FFFFFF, true},  {1, false, 0x80FFFFFE, true}, {33, true, 0x80FFFFFE, false},
        {-1, true, 0x80FFFFFE, false}, {0, false, 0, true},
    };
    for (const Step& s : steps) {
        client.setChannel(s.index, s.on);
        EXPECT_EQ(client.channelMask(), s.mask) << s.index;
        // The loop is not run between the change and this read, so setChannel has to send the new
        // mask itself.
        const auto sent = relay.receive(0);
        EXPECT_EQ(sent.has_value(), s.sent) << s.index;
        if (sent) {
            EXPECT_EQ(sent->bytes, buildSubscribeRequest({kMember, s.mask})) << s.index;
        }
    }
}

TEST_F(RecvTest, ALocalReceiverRaisesNothingAndSubscribesToNothing) {
    // Atomic because OnAVPack runs on the receive thread while the test thread reads the count.
    std::atomic<int> raised{0};
    TkivRecvUDP receiver(loop, kKey);
    receiver.OnAVPack = [&](TkivRecvUDP&, std::uint8_t, std::span<const std::uint8_t>) {
        ++raised;
    };
    receiver.start(kMember, "me", kLoginKey, true, true, server.port(), kLoopback, true);
    answerRegistration(kLoopback);
    ASSERT_TRUE(settle(loop, [&] { return receiver.client()->connected(); }));
    const auto subscribe = relay.receive();
    ASSERT_TRUE(subscribe);
    // A local receiver still registers and subscribes, but with mask 0 even though video and audio
    // were both asked for.
    EXPECT_EQ(subscribe->bytes, buildSubscribeRequest({kMember, 0}));
    relay.sendTo(buildMediaDataPacket(5000, 2, bytesOf("a")), subscribe->port);
    receiver.stop();
    EXPECT_EQ(raised.load(), 0);
}

TEST_F(RecvTest, NoAVPackAfterStopEvenForQueuedDatagrams) {
    std::atomic<bool> stopped{false};
    std::atomic<int> late{0};
    std::atomic<int> raised{0};
    TkivRecvUDP receiver(loop, kKey);
    receiver.OnAVPack = [&](TkivRecvUDP&, std::uint8_t, std::span<const std::uint8_t>) {
        if (stopped) ++late;
        ++raised;
    };
    receiver.start(kMember, "nick", kLoginKey, true, true, server.port(), kLoopback, false);
    answerRegistration(kLoopback);
    ASSERT_TRUE(settle(loop, [&] { return receiver.client()->connected(); }));
    const auto subscribe = relay.receive();
    ASSERT_TRUE(subscribe);
    // Builds a backlog, so that stop is called while datagrams may still be queued behind the
    // first one raised.
    for (std::uint32_t i = 0; i < 300; ++i)
        relay.sendTo(buildMediaDataPacket(5000 + i, 2, Bytes(400, 7)), subscribe->port);
    ASSERT_TRUE(settle(loop, [&] { return raised > 0; }));
    receiver.stop();
    // Set after stop has returned: a callback that runs during stop is allowed, one that begins
    // later counts as late.
    stopped = true;
    for (std::uint32_t i = 300; i < 320; ++i)
        relay.sendTo(buildMediaDataPacket(5000 + i, 2, Bytes(4, 7)), subscribe->port);
    EXPECT_EQ(late.load(), 0);
    EXPECT_FALSE(receiver.running());
}

TEST(SendUdp, SendsOnlyWhileConnectedAndStopForgetsTheRegistration) {
    ManualEventLoop loop{5000};
    LoopbackUdp server;
    TkivSendUDP sender(loop, kKey);
    EXPECT_FALSE(sender.send(2, bytesOf("x")));
    sender.start(0, "0", kLoginKey, server.port(), kLoopback);
    const auto request = server.receive();
    ASSERT_TRUE(request);
    EXPECT_FALSE(sender.send(2, bytesOf("x")));  // registering
    server.sendTo(buildPublishAnswer({0, 0}), request->port);
    ASSERT_TRUE(settle(loop, [&] { return sender.state() == MediaClientState::Connected; }));
    EXPECT_TRUE(sender.send(2, bytesOf("x")));
    EXPECT_FALSE(sender.send(2, Bytes(2038)));  // refused, never cut short
    // "x" was offered three times and arrives once. Sends made before the connection are dropped,
    // not kept for later, and the empty read at the end confirms that the oversized one left
    // nothing either.
    const auto data = server.receive();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->bytes, buildMediaDataPacket(0, 2, bytesOf("x")));
    sender.stop();
    EXPECT_EQ(sender.state(), MediaClientState::Idle);
    EXPECT_FALSE(sender.send(2, bytesOf("y")));
    EXPECT_FALSE(server.receive(0));
}

}  // namespace
}  // namespace kiv
