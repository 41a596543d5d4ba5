/*
 * Checks the relay over real loopback sockets, with a `LoopbackUdp` standing at each end. Profiles
 * of 0 or 100 percent make most outcomes independent of the seed; the jitter test alone depends on
 * random waits. In each test the relay is declared after the sockets, so it is destroyed, and its
 * thread joined, before they close.
 */
#include "tests/fakes/LossyRelay.h"

#include "tests/fakes/LoopbackUdp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kiv::testing {
namespace {

// A timed-out receive becomes an empty string, so it shows up as a plain mismatch.
std::string text(const std::optional<Datagram>& datagram) {
    return datagram ? std::string(datagram->bytes.begin(), datagram->bytes.end()) : std::string();
}

TEST(LossyRelay, ForwardsBothWaysAndAnswersTheClientThatSpoke) {
    LoopbackUdp server, client;
    LossyRelay relay(server.port(), LossProfile{}, 1);

    client.sendTo(bytesOf("hello"), relay.port());
    const auto request = server.receive();
    // Fatal on mismatch, because `request` is dereferenced next.
    ASSERT_EQ(text(request), "hello");
    // `request->port` is the relay's server-facing port, not the client's, so the answer travels
    // back through the relay.
    server.sendTo(bytesOf("welcome"), request->port);

    EXPECT_EQ(text(client.receive()), "welcome");
}

TEST(LossyRelay, ForcedDropsTakeTheNextDatagrams) {
    LoopbackUdp server, client;
    LossyRelay relay(server.port(), LossProfile{}, 1);
    relay.dropNext(1);

    client.sendTo(bytesOf("first"), relay.port());
    client.sendTo(bytesOf("second"), relay.port());

    EXPECT_EQ(text(server.receive()), "second");
    // The relay had counted the drop before it read "second", so the value is settled here.
    EXPECT_EQ(relay.dropped(), 1u);
}

TEST(LossyRelay, DuplicatesArriveTwice) {
    LoopbackUdp server, client;
    // The profile's fields are, in order, drop, duplicate and reorder percent.
    LossyRelay relay(server.port(), LossProfile{0, 100, 0}, 7);

    client.sendTo(bytesOf("twice"), relay.port());

    EXPECT_EQ(text(server.receive()), "twice");
    EXPECT_EQ(text(server.receive()), "twice");
}

TEST(LossyRelay, ReordersAndStillDeliversTheLastDatagramOfABurst) {
    LoopbackUdp server, client;
    LossyRelay relay(server.port(), LossProfile{0, 0, 100}, 5);

    client.sendTo(bytesOf("first"), relay.port());
    client.sendTo(bytesOf("second"), relay.port());
    client.sendTo(bytesOf("third"), relay.port());

    // "first" is held; "second" finds the slot taken, passes and releases "first"; "third" is then
    // held until the hold limit expires.
    EXPECT_EQ(text(server.receive()), "second");
    EXPECT_EQ(text(server.receive()), "first");
    EXPECT_EQ(text(server.receive()), "third");  // held, with nothing behind it
}

TEST(LossyRelay, DropsTheSameBytesNoMoreOftenThanTheCapAllows) {
    LoopbackUdp server, client;
    LossyRelay relay(server.port(), LossProfile{100, 0, 0, 2}, 3);

    // Every copy is drawn for dropping, but the cap of 2 lets the third through.
    for (int send = 0; send < 3; ++send) client.sendTo(bytesOf("again"), relay.port());

    EXPECT_EQ(text(server.receive()), "again");
    EXPECT_EQ(relay.dropped(), 2u);
    EXPECT_EQ(relay.fromClient(), 3u);
}

TEST(LossyRelay, JitterDelaysEveryDatagramAndReordersABurstButLosesNone) {
    LoopbackUdp server, client;
    LossProfile profile;
    profile.jitterMs = 30;
    LossyRelay relay(server.port(), profile, 11);

    std::vector<std::string> sent, received;
    for (int i = 0; i < 20; ++i) {
        sent.push_back(std::to_string(i));
        client.sendTo(bytesOf(sent.back()), relay.port());
    }
    for (int i = 0; i < 20; ++i) received.push_back(text(server.receive()));

    EXPECT_NE(received, sent);
    // Sorting both lists the same way removes the order and leaves only the question of whether
    // all 20 arrived once.
    std::sort(received.begin(), received.end());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(received, sent);
}

}  // namespace
}  // namespace kiv::testing
