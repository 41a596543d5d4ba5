#include "server/ServerEndpoint.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "foundation/DeploySettings.h"
#include "foundation/ManualEventLoop.h"
#include "tests/fakes/LoopbackUdp.h"
#include "transport/MessageEnvelope.h"
#include "transport/PackUdpWire.h"

namespace kiv {
namespace {

class ServerEndpointSend : public ::testing::Test {
protected:
    void SetUp() override { endpoint_.start(htonl(INADDR_LOOPBACK), 0); }

    ManualEventLoop loop_;
    TEncrypt cipher_{DeploySettings::developmentDefaults().messageKey};
    AnswerBudget budget_{{8192, 1024}, 16};
    ServerEndpoint endpoint_{loop_, cipher_, budget_};
};

// A record past what one message carries is dropped and counted, on both ways out, and the
// endpoint goes on sending.
TEST_F(ServerEndpointSend, ARecordTooLongForOneMessageIsDroppedNotThrown) {
    const std::uint32_t to = htonl(INADDR_LOOPBACK);
    const std::uint16_t port = endpoint_.boundPort();
    // The cipher pads to whole 8-byte blocks and adds a 4-byte length: 65528 bytes of record
    // make 65532 on the wire, 65529 make 65540.
    constexpr std::size_t kLongestFitting = 65528;
    static_assert(kLongestFitting + 4 <= packudp::kMaxMessageBytes);
    const auto tooLong = newRecord(20121, kLongestFitting + 1);
    EXPECT_FALSE(endpoint_.send(to, port, tooLong));
    EXPECT_FALSE(endpoint_.reply(Inbound{to, port, {}}, tooLong));
    EXPECT_EQ(endpoint_.oversized(), 2U);
    EXPECT_TRUE(endpoint_.send(to, port, newRecord(20121, kLongestFitting)));
    EXPECT_TRUE(endpoint_.send(to, port, newRecord(20121, 24)));
    EXPECT_EQ(endpoint_.oversized(), 2U);
}

// A member who has gone acknowledges nothing: what was still owed to him goes at once, not
// after four sends, and the others' resends go on.
TEST_F(ServerEndpointSend, AForgottenPeerIsOwedNothingAndTheOthersStillAre) {
    const std::uint32_t to = htonl(INADDR_LOOPBACK);
    LoopbackUdp gone, staying;
    EXPECT_TRUE(endpoint_.send(to, gone.port(), newRecord(20121, 24)));
    EXPECT_TRUE(endpoint_.send(to, gone.port(), newRecord(20121, 24)));
    EXPECT_TRUE(endpoint_.send(to, staying.port(), newRecord(20121, 24)));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(gone.receive());
    ASSERT_TRUE(staying.receive());

    EXPECT_EQ(endpoint_.forgetPeer(to, gone.port()), 2);
    EXPECT_EQ(endpoint_.forgetPeer(to, gone.port()), 0);
    loop_.advance(1000);
    EXPECT_FALSE(gone.receive(0));
    EXPECT_TRUE(staying.receive(0));
}

}  // namespace
}  // namespace kiv
