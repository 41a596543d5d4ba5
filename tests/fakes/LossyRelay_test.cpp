#include "tests/fakes/LossyRelay.h"

#include "tests/fakes/RawUdpPeer.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv::testing {
namespace {

std::string text(const std::optional<RawUdpPeer::Datagram>& datagram) {
    return datagram ? std::string(datagram->bytes.begin(), datagram->bytes.end()) : std::string();
}

TEST(LossyRelay, ForwardsBothWaysAndAnswersTheClientThatSpoke) {
    RawUdpPeer server, client;
    LossyRelay relay(server.port(), LossProfile{}, 1);

    client.sendTo(relay.port(), "hello");
    const auto request = server.receive();
    ASSERT_EQ(text(request), "hello");
    server.sendTo(request->fromPort, "welcome");

    EXPECT_EQ(text(client.receive()), "welcome");
}

TEST(LossyRelay, ForcedDropsTakeTheNextDatagrams) {
    RawUdpPeer server, client;
    LossyRelay relay(server.port(), LossProfile{}, 1);
    relay.dropNext(1);

    client.sendTo(relay.port(), "first");
    client.sendTo(relay.port(), "second");

    EXPECT_EQ(text(server.receive()), "second");
    EXPECT_EQ(relay.dropped(), 1u);
}

TEST(LossyRelay, DuplicatesArriveTwice) {
    RawUdpPeer server, client;
    LossyRelay relay(server.port(), LossProfile{0, 100, 0}, 7);

    client.sendTo(relay.port(), "twice");

    EXPECT_EQ(text(server.receive()), "twice");
    EXPECT_EQ(text(server.receive()), "twice");
}

}  // namespace
}  // namespace kiv::testing
