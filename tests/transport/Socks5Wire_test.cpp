/*
 * Checks how the proxy's answer to a UDP ASSOCIATE request is read, first its four-byte head and
 * then the whole ten bytes.
 */
#include "transport/Socks5Wire.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kiv {
namespace {

// A refusal code from the proxy is passed on unchanged, while a bad version or a short head gives
// EPROTO and an address type other than IPv4 gives EAFNOSUPPORT.
TEST(Socks5Wire, AssociateReplyHeadsAreJudgedByVersionCodeAndAddressType) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> head;
        int error;
    } cases[] = {
        {"accepted", {5, 0, 0, 1}, 0},
        {"another version", {4, 0, 0, 1}, EPROTO},
        {"refused: rule set", {5, 2, 0, 1}, 2},
        {"refused: command not supported", {5, 7, 0, 1}, 7},
        {"domain name relay", {5, 0, 0, 3}, EAFNOSUPPORT},
        {"IPv6 relay", {5, 0, 0, 4}, EAFNOSUPPORT},
        {"short", {5, 0, 0}, EPROTO},
    };
    for (const auto& c : cases) EXPECT_EQ(socks5ReplyHeadError(c.head), c.error) << c.what;
}

TEST(Socks5Wire, AWholeReplyNamesTheRelay) {
    const std::vector<std::uint8_t> reply{5, 0, 0, 1, 127, 0, 0, 9, 0x1F, 0x90};
    const auto relay = parseSocks5AssociateReply(reply);
    ASSERT_TRUE(relay);
    const std::uint8_t expectedAddress[4] = {127, 0, 0, 9};
    // Comparing memory shows the address stays in network byte order, whereas the port is
    // converted: 0x1F90 is 8080.
    EXPECT_EQ(std::memcmp(&relay->address, expectedAddress, 4), 0);
    EXPECT_EQ(relay->port, 8080);
    EXPECT_FALSE(parseSocks5AssociateReply(std::span(reply).first(9)));
}

}  // namespace
}  // namespace kiv
