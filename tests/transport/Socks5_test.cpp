/*
 * Tests a UDP socket that works through a SOCKS5 proxy, from parsing a relayed datagram to
 * complete round trips. Activation opens a TCP control connection, agrees on a login method, logs
 * in if asked and requests an association; after that, datagrams travel by way of the relay named
 * in the reply. Most of this runs against FakeSocks5Proxy, whose script fixes the bytes read and
 * answered at each step. The last tests use a Dante server and are skipped where it is not
 * installed.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/LoopbackUdp.h"
#include "tests/transport/DanteServer.h"
#include "tests/transport/DatagramInbox.h"
#include "tests/transport/FakeSocks5Proxy.h"
#include "tests/transport/TestSystemUser.h"
#include "transport/Socks5Wire.h"
#include "transport/qzUdp.h"
#include "transport/qzUdpException.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Table cases print as their names in test output.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
// GoogleTest finds this overload through the argument's namespace, so it must stay beside the case
// structs. The constraint leaves types without a name member to the default printer.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}
using Step = FakeSocks5Proxy::Step;

// An empty part adds nothing, which lets the handshake test include a login that may not exist.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes bigEndian(std::uint16_t port) {
    return {static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port & 0xFF)};
}

// 00 00 00 01, 127.0.0.1, port: a relayed datagram's header for a loopback source.
Bytes loopbackHeader(std::uint16_t port) {
    return concat({{0, 0, 0, 1, 127, 0, 0, 1}, bigEndian(port)});
}

std::string withCode(const char* text, int code) {
    return text + std::to_string(code);
}

// Has to run before setActive, which performs the handshake with these settings. Tests that need
// another host or timeout override it afterwards.
void useProxy(TqzUDPSocket& socket, std::uint16_t proxyPort, std::string user = "",
              std::string password = "") {
    socket.setProxyEnabled(true);
    socket.setProxyHost("127.0.0.1");
    socket.setProxyPort(proxyPort);
    socket.setProxyUser(std::move(user));
    socket.setProxyPassword(std::move(password));
    socket.setProxyTimeoutMs(2000);
}

// Activates and returns the exception activation raised, if any.
std::optional<TUDPException> activationFailure(TqzUDPSocket& socket) {
    // Only TUDPException is caught; another exception type leaves the helper and fails the test.
    try {
        socket.setActive(true);
    } catch (const TUDPException& e) {
        return e;
    }
    return std::nullopt;
}

struct HeaderCase {
    const char* name;
    Bytes datagram;
    bool valid;
};

class ParseSocks5UdpDatagram : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ParseSocks5UdpDatagram, AcceptsOnlyAWholeUnfragmentedIpv4Header) {
    const HeaderCase& c = GetParam();
    const auto parsed = parseSocks5UdpDatagram(c.datagram);
    ASSERT_EQ(parsed.has_value(), c.valid);
    if (!c.valid) return;
    EXPECT_EQ(parsed->address, loopbackAddress());
    EXPECT_EQ(parsed->port, 0x1234);
    // The payload is whatever follows the 10 header bytes, so a datagram of exactly 10 bytes is
    // valid and yields an empty one.
    EXPECT_EQ(Bytes(parsed->payload.begin(), parsed->payload.end()),
              Bytes(c.datagram.begin() + 10, c.datagram.end()));
}

// The cases with a wrong field are 11 bytes long and otherwise well formed, so the length check
// cannot be what rejects them. ShortHeader lacks just the last byte of the port.
INSTANTIATE_TEST_SUITE_P(
    Socks5, ParseSocks5UdpDatagram,
    ::testing::Values(
        HeaderCase{"WithPayload", {0, 0, 0, 1, 127, 0, 0, 1, 0x12, 0x34, 'h', 'i'}, true},
        HeaderCase{"HeaderOnly", {0, 0, 0, 1, 127, 0, 0, 1, 0x12, 0x34}, true},
        HeaderCase{"ShortHeader", {0, 0, 0, 1, 127, 0, 0, 1, 0x12}, false},
        HeaderCase{"Empty", {}, false},
        HeaderCase{"ReservedNotZero", {0, 1, 0, 1, 127, 0, 0, 1, 0x12, 0x34, 'x'}, false},
        HeaderCase{"Fragment", {0, 0, 1, 1, 127, 0, 0, 1, 0x12, 0x34, 'x'}, false},
        HeaderCase{"DomainAddress", {0, 0, 0, 3, 127, 0, 0, 1, 0x12, 0x34, 'x'}, false},
        HeaderCase{"Ipv6Address", {0, 0, 0, 4, 127, 0, 0, 1, 0x12, 0x34, 'x'}, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// One login variant: the bytes the client must send and the method the proxy picks in return.
struct HandshakeCase {
    const char* name;
    std::string user;
    std::string password;
    Bytes methodOffer;
    Bytes methodReply;
    Bytes login;  // empty: no sub-negotiation expected
};

class Socks5Handshake : public ::testing::TestWithParam<HandshakeCase> {};

TEST_P(Socks5Handshake, SendsTheExactBytesAndKeepsTheControlConnection) {
    const HandshakeCase& c = GetParam();
    LoopbackUdp relay;
    // Each step reads exactly as many bytes as the client should send at that point. If the client
    // sent fewer, the proxy would hold back its reply and activation would not succeed.
    std::vector<Step> script{{c.methodOffer.size(), c.methodReply}};
    // Reply 01 00 accepts the login; a zero status means success.
    if (!c.login.empty()) script.push_back({c.login.size(), {0x01, 0x00}});
    script.push_back({10, FakeSocks5Proxy::associateReply(0, relay.port())});
    FakeSocks5Proxy proxy(std::move(script));
    TqzUDPSocket socket;
    useProxy(socket, proxy.port(), c.user, c.password);

    socket.setActive(true);

    // The request leaves the address zero but names the socket's own UDP port, so the socket must
    // be bound before the request is sent.
    const Bytes associate =
        concat({{0x05, 0x03, 0x00, 0x01, 0, 0, 0, 0}, bigEndian(socket.port())});
    EXPECT_EQ(proxy.received(), concat({c.methodOffer, c.login, associate}));
    // In SOCKS5 the association lasts only as long as its TCP connection, so this must stay open
    // until the socket is deactivated.
    EXPECT_FALSE(proxy.connectionClosed());
    socket.setActive(false);
    EXPECT_TRUE(proxy.waitForConnectionClose());
}

// A login is 01, user length, user, password length, password: 1 + 1 + 4 + 1 + 6 = 13 bytes for
// user and secret. Without a user only method 00 is offered and the password is ignored; with one,
// methods 00 and 02 are both offered.
INSTANTIATE_TEST_SUITE_P(
    Socks5, Socks5Handshake,
    ::testing::Values(
        HandshakeCase{"NoCredentials", "", "", {0x05, 0x01, 0x00}, {0x05, 0x00}, {}},
        HandshakeCase{
            "BlankUserMeansNoCredentials", "   ", "secret", {0x05, 0x01, 0x00}, {0x05, 0x00}, {}},
        HandshakeCase{"UserAndPassword",
                      "user",
                      "secret",
                      {0x05, 0x02, 0x00, 0x02},
                      {0x05, 0x02},
                      {0x01, 4, 'u', 's', 'e', 'r', 6, 's', 'e', 'c', 'r', 'e', 't'}},
        // The user name goes out untrimmed and, like every wire text, as GBK.
        HandshakeCase{"UntrimmedGbkUser",
                      " 用户",
                      "",
                      {0x05, 0x02, 0x00, 0x02},
                      {0x05, 0x02},
                      {0x01, 5, ' ', 0xD3, 0xC3, 0xBB, 0xA7, 0}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A script that goes wrong at some step, with the text and code that activation must then report.
struct RefusalCase {
    const char* name;
    std::string user;
    std::vector<Step> script;
    std::string message;
    int code;
};

class Socks5Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Socks5Refusal, FailsActivationWithItsTextAndClosesEverything) {
    const RefusalCase& c = GetParam();
    FakeSocks5Proxy proxy(c.script);
    TqzUDPSocket socket;
    useProxy(socket, proxy.port(), c.user, "pw");
    // Replaces the 2000 ms from useProxy so that the case in which the proxy stays silent ends
    // quickly.
    socket.setProxyTimeoutMs(200);

    const auto failure = activationFailure(socket);

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->what(), c.message);
    EXPECT_EQ(failure->code(), c.code);
    EXPECT_FALSE(socket.active());
    // A failed activation has to drop the control connection by itself, since the test never
    // deactivates the socket.
    EXPECT_TRUE(proxy.waitForConnectionClose());
    // The UDP socket is closed again: a socket that refuses sharing can take its port.
    EXPECT_NO_THROW(LoopbackUdp{socket.port()});
}

const Bytes kNoAuthOffer{0x05, 0x01, 0x00};
const Bytes kAssociate(10, 0);
// Three bytes for the version and the two length bytes, then 4 for the user and 2 for the
// password: 9.
constexpr std::size_t kLoginBytes = 3 + 4 + 2;  // "user" / "pw"

// The text tells the phase that failed, login or association, and the code tells why: a byte from
// the proxy's reply or an errno value. Code 0 is still a failure, raised when credentials were
// given but the proxy picked method 00. The RelayNotIpv4 reply has only 8 bytes, so the four-byte
// head must be judged before the rest is awaited; waiting for all 10 would end in a timeout
// instead of EAFNOSUPPORT.
INSTANTIATE_TEST_SUITE_P(
    Socks5, Socks5Refusal,
    ::testing::Values(
        RefusalCase{"NoAcceptableMethod",
                    "",
                    {{3, {0x05, 0xFF}}},
                    withCode("代理服务器身份验证失败!错误码是", 0xFF),
                    0xFF},
        RefusalCase{"CredentialsOfferedButNotChosen",
                    "user",
                    {{4, {0x05, 0x00}}},
                    withCode("代理服务器身份验证失败!错误码是", 0),
                    0},
        RefusalCase{"WrongPassword",
                    "user",
                    {{4, {0x05, 0x02}}, {kLoginBytes, {0x01, 0x01}}},
                    withCode("代理服务器身份验证失败!错误码是", 1),
                    1},
        RefusalCase{"HangsUpAfterTheOffer",
                    "",
                    {{3, {}, true}},
                    withCode("代理服务器身份验证失败!错误码是", ECONNRESET),
                    ECONNRESET},
        RefusalCase{"NeverAnswers",
                    "",
                    {{3, {}}},
                    withCode("代理服务器身份验证失败!错误码是", ETIMEDOUT),
                    ETIMEDOUT},
        RefusalCase{"AssociateRefused",
                    "",
                    {{3, {0x05, 0x00}}, {10, FakeSocks5Proxy::associateReply(0x07, 1)}},
                    withCode("代理服务器不支持UDP!错误码是", 7),
                    7},
        RefusalCase{"AssociateReplyNotSocks5",
                    "",
                    {{3, {0x05, 0x00}}, {10, {0x04, 0x00, 0x00, 0x01, 127, 0, 0, 1, 0, 1}}},
                    withCode("代理服务器不支持UDP!错误码是", EPROTO),
                    EPROTO},
        RefusalCase{"RelayNotIpv4",
                    "",
                    {{3, {0x05, 0x00}}, {10, {0x05, 0x00, 0x00, 0x03, 1, 'r', 0, 1}}},
                    withCode("代理服务器不支持UDP!错误码是", EAFNOSUPPORT),
                    EAFNOSUPPORT}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Socks5, UnreachableOrMalformedProxyFailsToConnect) {
    // Bound but not listening: a connection attempt is refused for certain.
    const int bound = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = loopbackAddress();
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The port was left at 0 for bind, so the kernel chose one and it has to be read back. The
    // socket stays open during the loop so that no other program can take the port and listen on
    // it.
    ASSERT_EQ(::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::uint16_t closedPort = ntohs(address.sin_port);
    struct Case {
        std::string host;
        int code;
    };
    // A refused connection and a host that is not an address give the same text and differ only in
    // the code.
    for (const Case& c : {Case{"127.0.0.1", ECONNREFUSED}, Case{"not an address", EINVAL}}) {
        TqzUDPSocket socket;
        useProxy(socket, closedPort);
        socket.setProxyHost(c.host);

        const auto failure = activationFailure(socket);

        ASSERT_TRUE(failure) << c.host;
        EXPECT_EQ(failure->what(), withCode("无法连接到代理服务器，错误码是", c.code));
        EXPECT_FALSE(socket.active());
    }
    ::close(bound);
}

// A socket associated through the fake proxy with `relay` as its UDP relay.
class RelayedSocket : public ::testing::Test {
protected:
    // The handler is set before activation so that it is in place for the first datagram.
    void SetUp() override {
        useProxy(socket_, proxy_.port());
        socket_.OnDataReady = inbox_.reader();
        socket_.setActive(true);
    }

    // Declaration order matters here: proxy_ asks relay_ for its port while being built, and
    // socket_ comes last so that it is destroyed before the inbox its handler feeds.
    LoopbackUdp relay_;
    LoopbackUdp peer_;  // the far end the datagrams are addressed to
    // The script covers a login without credentials: a 3-byte offer, then the 10-byte associate
    // request, answered with the port of relay_.
    FakeSocks5Proxy proxy_{
        {{3, {0x05, 0x00}}, {10, FakeSocks5Proxy::associateReply(0, relay_.port())}}};
    DatagramInbox inbox_;
    TqzUDPSocket socket_;
};

TEST_F(RelayedSocket, SendPutsTheHeaderBeforeThePayloadAndGoesToTheRelay) {
    ASSERT_TRUE(socket_.sendTo(bytesOf("hello"), peer_.port(), loopbackAddress()));

    const auto atRelay = relay_.receive();
    ASSERT_TRUE(atRelay);
    // The header names the final destination, peer_, although the datagram itself is sent to the
    // relay.
    EXPECT_EQ(atRelay->bytes, concat({loopbackHeader(peer_.port()), bytesOf("hello")}));
    EXPECT_EQ(atRelay->port, socket_.port());
}

TEST_F(RelayedSocket, PayloadsUpToTheRelayBufferGoOutLongerOnesThrow) {
    const Bytes largest(kSocks5MaxRelayedPayloadBytes, 0xAB);
    ASSERT_TRUE(socket_.sendTo(largest, peer_.port(), loopbackAddress()));
    const auto atRelay = relay_.receive();
    ASSERT_TRUE(atRelay);
    // The limit counts the header too: 10 header bytes and the largest payload, 1014 bytes, make
    // 1024.
    EXPECT_EQ(atRelay->bytes.size(), 1024u);

    const Bytes tooLong(kSocks5MaxRelayedPayloadBytes + 1, 0xAB);
    // One byte more must raise an exception and not merely return false, so a normal return counts
    // as a failure.
    try {
        socket_.sendTo(tooLong, peer_.port(), loopbackAddress());
        FAIL() << "an oversized relayed payload should throw";
    } catch (const TUDPException& e) {
        EXPECT_EQ(e.what(), withCode("发送数据错误!错误号是", EMSGSIZE));
    }
}

TEST_F(RelayedSocket, DeliversThePayloadWithTheSourceItsHeaderNames) {
    // The header says port 4321, which differs from the relay's real port unless the two happen to
    // coincide, so the port expected below has to come from the header.
    relay_.sendTo(concat({loopbackHeader(4321), bytesOf("reply")}), socket_.port());

    const auto datagram = inbox_.next();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes, bytesOf("reply"));
    EXPECT_EQ(datagram->address, loopbackAddress());
    EXPECT_EQ(datagram->port, 4321);
}

TEST_F(RelayedSocket, DropsMalformedAndForeignDatagrams) {
    const Bytes payload = bytesOf("bad");
    // In turn: a reserved byte that is not zero, a fragment number, a domain address, a cut header
    // and an oversized datagram. Together with the foreign sender below they make the six drops
    // counted at the end.
    relay_.sendTo(concat({{0, 1, 0, 1, 127, 0, 0, 1, 0, 9}, payload}), socket_.port());
    relay_.sendTo(concat({{0, 0, 1, 1, 127, 0, 0, 1, 0, 9}, payload}), socket_.port());
    relay_.sendTo(concat({{0, 0, 0, 3, 127, 0, 0, 1, 0, 9}, payload}), socket_.port());
    relay_.sendTo(Bytes{0, 0, 0, 1, 127}, socket_.port());
    relay_.sendTo(Bytes(1100, 0), socket_.port());  // beyond the relay buffer
    // Well formed, but not from the relay.
    peer_.sendTo(concat({loopbackHeader(9), payload}), socket_.port());
    // Sent last, so receiving it first shows that none of the earlier ones was delivered, and the
    // drop count can be read without a further wait.
    relay_.sendTo(concat({loopbackHeader(9), bytesOf("good")}), socket_.port());

    const auto datagram = inbox_.next();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes, bytesOf("good"));
    EXPECT_EQ(socket_.droppedDatagrams(), 6u);
}

// Repeats the exchange with an independent SOCKS5 server, so the client is not judged only by the
// scripted replies above.
class Socks5ThroughDante : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!DanteServer::installed()) {
            GTEST_SKIP() << DanteServer::kBinary << " is missing (Debian package dante-server)";
        }
    }

    // Sends through `dante` to a peer and back, checking what each side sees.
    static void roundTrip(TqzUDPSocket& socket, DatagramInbox& inbox) {
        LoopbackUdp peer;
        ASSERT_TRUE(socket.sendTo(bytesOf("via dante"), peer.port(), loopbackAddress()));
        const auto atPeer = peer.receive();
        ASSERT_TRUE(atPeer);
        EXPECT_EQ(atPeer->bytes, bytesOf("via dante"));
        // The relay forwards from a socket of its own; an equal port would suggest that the
        // datagram had bypassed the proxy.
        EXPECT_NE(atPeer->port, socket.port()) << "the datagram should come from the relay";

        // The answer goes to the address the peer saw, which is the relay's. The relay then wraps
        // it in a header naming the peer, so the socket reports the peer's port below and not the
        // relay's.
        peer.sendTo(bytesOf("back"), atPeer->port, atPeer->address);
        const auto atSocket = inbox.next();
        ASSERT_TRUE(atSocket);
        EXPECT_EQ(atSocket->bytes, bytesOf("back"));
        EXPECT_EQ(atSocket->port, peer.port());
        EXPECT_EQ(atSocket->address, loopbackAddress());
    }
};

TEST_F(Socks5ThroughDante, RelaysBothWaysWithoutAuthentication) {
    DanteServer dante("none");
    // The server's log goes into the failure message, as a start-up problem would otherwise be
    // hard to see from here.
    ASSERT_TRUE(dante.ready()) << dante.log();
    DatagramInbox inbox;
    TqzUDPSocket socket;
    socket.OnDataReady = inbox.reader();
    useProxy(socket, dante.port());

    socket.setActive(true);

    roundTrip(socket, inbox);
}

// Dante checks the login against a system account, so the test creates one and is skipped where
// that is not possible.
TEST_F(Socks5ThroughDante, RelaysAfterUserPasswordLoginAndRefusesAWrongPassword) {
    TestSystemUser user;
    if (!user.created()) GTEST_SKIP() << "cannot create a system user for dante to check";
    DanteServer dante("username");
    ASSERT_TRUE(dante.ready()) << dante.log();

    DatagramInbox inbox;
    TqzUDPSocket socket;
    socket.OnDataReady = inbox.reader();
    useProxy(socket, dante.port(), user.name(), user.password());
    socket.setActive(true);
    roundTrip(socket, inbox);

    // A second socket is used while the first is still active, so the same server and account
    // accept one login and refuse the other.
    TqzUDPSocket refused;
    // The prefix guarantees a password that differs from the right one, whatever that is.
    useProxy(refused, dante.port(), user.name(), "wrong " + user.password());
    const auto failure = activationFailure(refused);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->what(), withCode("代理服务器身份验证失败!错误码是", 1));
}

}  // namespace
}  // namespace kiv
