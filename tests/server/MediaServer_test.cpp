#include "server/MediaServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "foundation/ManualEventLoop.h"
#include "protocol/MediaMessages.h"
#include "tests/fakes/LoopbackUdp.h"
#include "tests/server/MediaTestAuthority.h"

namespace kiv {
namespace {

constexpr std::int32_t kPublisherKey = 111111111;
constexpr std::int32_t kWatcherKey = 222222222;
constexpr std::int32_t kStrangerKey = 333333333;
constexpr std::int32_t kUnknownKey = 444444444;
constexpr std::int32_t kPublisherId = 10001;
constexpr std::int32_t kWatcherId = 10002;
constexpr std::int32_t kStrangerId = 10003;
constexpr std::uint32_t kOtherAddress = 0x0200007F;  // 127.0.0.2, another host as far as it goes
constexpr std::uint8_t kAudioBit = 1u << (kAudioChannel - 1);
constexpr std::uint8_t kVideoBit = 1u << (kVideoChannel - 1);

MediaRecord registration(std::int32_t code, std::int32_t loginKey, std::int32_t userId) {
    const MediaRegistration request{mediaKeyText(loginKey, deploy_defaults::kScrambleKey), userId,
                                    0};
    return code == media_cmd::kPublish ? buildPublishRequest(request)
                                       : buildReceiveRequest(request);
}

MediaRecord audio(std::uint32_t sequence, std::size_t payloadBytes = 416) {
    return buildMediaDataPacket(
        sequence, kAudioChannel,
        std::vector<std::uint8_t>(payloadBytes, static_cast<std::uint8_t>(sequence)));
}

template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class MediaServerTest : public ::testing::Test {
protected:
    explicit MediaServerTest(std::uint32_t capBytesPerSecond = 125000)
        : server(loop, authority, capBytesPerSecond) {
        authority.users = {
            {kPublisherKey, kPublisherId}, {kWatcherKey, kWatcherId}, {kStrangerKey, kStrangerId}};
        authority.publishers = {kPublisherId};
        authority.watchers = {kWatcherId};
        server.start(loopbackAddress(), 0, loopbackAddress());
    }

    void send(const LoopbackUdp& from, std::span<const std::uint8_t> bytes) {
        from.sendTo(bytes, server.boundPort());
    }
    // The next datagram at `socket`; registrations are answered on the loop thread, so the
    // loop runs what was posted while the test waits.
    std::optional<Datagram> next(const LoopbackUdp& socket) {
        for (int i = 0; i < 1000; ++i) {
            loop.runPending();
            if (auto datagram = socket.receive(10)) return datagram;
        }
        return std::nullopt;
    }
    void registerPublisher() {
        send(publisher, registration(media_cmd::kPublish, kPublisherKey, 0));
        const auto answer = next(publisher);
        ASSERT_TRUE(answer);
        ASSERT_EQ(readPublishAnswer(answer->bytes)->result, 0);
    }
    // A grant for the registration socket's address, then the subscription from `media`.
    void subscribe(const LoopbackUdp& registrationSocket, const LoopbackUdp& media,
                   std::uint32_t mask) {
        send(registrationSocket, registration(media_cmd::kReceive, kWatcherKey, kPublisherId));
        const auto answer = next(registrationSocket);
        ASSERT_TRUE(answer);
        ASSERT_NE(readReceiveAnswer(answer->bytes)->relayAddress, 0u);
        send(media, buildSubscribeRequest({kPublisherId, mask}));
    }
    // Publishes one audio packet and waits until `witness` has it: everything sent to the
    // server before it has been handled by then.
    void publishSeenBy(std::uint32_t sequence, const LoopbackUdp& witness) {
        send(publisher, audio(sequence));
        const auto relayed = next(witness);
        ASSERT_TRUE(relayed);
        ASSERT_EQ(relayed->bytes, audio(sequence));
    }

    ManualEventLoop loop{1000};
    TableAuthority authority;
    MediaServer server;
    LoopbackUdp publisher, watcherRegistration, watcherMedia;
};

TEST_F(MediaServerTest, PublishAnswersEchoTheRequestsUserIdAndOnlyAKeyIsAnswered) {
    const struct Case {
        std::int32_t loginKey;
        std::int32_t userId;  // as the request carries it
        std::optional<std::uint8_t> result;
    } cases[] = {
        {kPublisherKey, 0, 0},  // the room always registers as user 0
        {kPublisherKey, 4242, 0},
        {kWatcherKey, 0, MediaServer::kRefused},  // may not publish
        {kUnknownKey, 0, std::nullopt},           // no session holds it: no answer at all
    };
    for (const Case& c : cases) {
        LoopbackUdp socket;
        send(socket, registration(media_cmd::kPublish, c.loginKey, c.userId));
        // A refused request behind it with its own id: what comes first tells what the case got.
        send(socket, registration(media_cmd::kPublish, kStrangerKey, -7));
        auto answer = next(socket);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->bytes.size(), publish_answer::kBytes);
        if (c.result) {
            EXPECT_EQ(readPublishAnswer(answer->bytes)->result, *c.result) << c.loginKey;
            EXPECT_EQ(readPublishAnswer(answer->bytes)->userId, c.userId) << c.loginKey;
            answer = next(socket);
            ASSERT_TRUE(answer);
        }
        EXPECT_EQ(readPublishAnswer(answer->bytes)->userId, -7) << c.loginKey;
    }
    // Key texts that are no login key's at all, and registrations of a wrong size.
    LoopbackUdp socket;
    MediaRecord garbled = registration(media_cmd::kPublish, kPublisherKey, 0);
    garbled[media_registration::kKeyText + 3] = 'z';
    send(socket, garbled);
    MediaRecord longer = registration(media_cmd::kPublish, kPublisherKey, 0);
    longer.push_back(0);
    send(socket, longer);
    send(socket, registration(media_cmd::kPublish, kStrangerKey, -8));
    const auto answer = next(socket);
    ASSERT_TRUE(answer);
    EXPECT_EQ(readPublishAnswer(answer->bytes)->userId, -8);
    EXPECT_EQ(server.statistics().noKey, 2u);
}

TEST_F(MediaServerTest, ReceiveAnswersNameTheRelayOnlyForAnAllowedWatcher) {
    const auto ask = [&](std::int32_t loginKey) {
        send(watcherRegistration, registration(media_cmd::kReceive, loginKey, kPublisherId));
        const auto answer = next(watcherRegistration);
        EXPECT_TRUE(answer);
        EXPECT_EQ(answer->bytes.size(), receive_answer::kBytes);
        return readReceiveAnswer(answer->bytes).value_or(ReceiveAnswer{});
    };
    registerPublisher();
    const ReceiveAnswer granted = ask(kWatcherKey);
    EXPECT_EQ(granted.relayAddress, loopbackAddress());
    EXPECT_EQ(granted.relayPort, server.boundPort());
    EXPECT_EQ(ask(kStrangerKey).relayAddress, 0u);  // may not watch

    // No key, no answer: the refusal to the stranger behind it comes first.
    send(watcherRegistration, registration(media_cmd::kReceive, kUnknownKey, kPublisherId));
    EXPECT_EQ(ask(kStrangerKey).relayAddress, 0u);
    EXPECT_EQ(watcherRegistration.receive(0), std::nullopt);

    server.setRelay(kOtherAddress, 4000);
    EXPECT_EQ(ask(kWatcherKey).relayAddress, kOtherAddress);
    const auto figures = server.statistics();
    EXPECT_EQ(figures.receiveGranted, 2u);
    EXPECT_EQ(figures.receiveRefused, 2u);
    EXPECT_EQ(figures.noKey, 1u);
}

// The room tells watchers of a new mic holder as it tells him: they ask for his stream before
// his registration arrives, and must not be turned away for good.
TEST_F(MediaServerTest, AWatcherWhoAsksBeforeThePublisherRegistersGetsHisStream) {
    subscribe(watcherRegistration, watcherMedia, kAudioBit);
    ASSERT_TRUE(eventually([&] { return server.statistics().subscriptions == 1; }));
    EXPECT_EQ(server.statistics().publishers, 0u);
    registerPublisher();
    publishSeenBy(0, watcherMedia);
    EXPECT_EQ(server.statistics().counters.subscribesRefused, 0u);
}

TEST_F(MediaServerTest, DataIsRelayedUnchangedToTheChannelsASubscriberWants) {
    registerPublisher();
    subscribe(watcherRegistration, watcherMedia, kAudioBit);
    LoopbackUdp both, bothMedia;
    subscribe(both, bothMedia, kAudioBit | kVideoBit);
    const MediaRecord video =
        buildMediaDataPacket(0, kVideoChannel, std::vector<std::uint8_t>(1048, 9));
    send(publisher, audio(0));
    send(publisher, video);
    send(publisher, audio(1));
    for (const MediaRecord& expected : {audio(0), audio(1)}) {
        const auto relayed = next(watcherMedia);
        ASSERT_TRUE(relayed);
        EXPECT_EQ(relayed->bytes, expected);
        EXPECT_EQ(relayed->port, server.boundPort());
    }
    for (const MediaRecord& expected : {audio(0), video, audio(1)}) {
        const auto relayed = next(bothMedia);
        ASSERT_TRUE(relayed);
        EXPECT_EQ(relayed->bytes, expected);
    }
    EXPECT_EQ(watcherMedia.receive(0), std::nullopt);

    // A duplicate from the publisher is not relayed again; a 1002 ends the subscription.
    send(publisher, audio(1));
    send(watcherMedia, buildUnsubscribeRequest(kPublisherId));
    publishSeenBy(2, bothMedia);
    EXPECT_EQ(watcherMedia.receive(0), std::nullopt);
    EXPECT_EQ(server.statistics().counters.duplicates, 1u);
}

// A 1001 carries no key: a forged one, or one from a second port of the granted address, must
// not turn the relay on anybody; nor may data from an endpoint that did not register.
TEST_F(MediaServerTest, ASpoofedSubscriptionAndUnregisteredDataSendNothingTowardTheirSource) {
    registerPublisher();
    LoopbackUdp spoofed(0, false, kOtherAddress);
    LoopbackUdp secondPort;
    subscribe(watcherRegistration, watcherMedia, kAudioBit);
    send(spoofed, buildSubscribeRequest({kPublisherId, 0xFFFFFFFF}));
    send(secondPort, buildSubscribeRequest({kPublisherId, 0xFFFFFFFF}));
    // A forged publisher: numbered data from an endpoint the server never registered, and
    // resend requests and 1002s from endpoints that hold no subscription.
    send(spoofed, audio(5));
    send(secondPort, audio(6));
    send(spoofed, buildResendRequest(0, kAudioChannel));
    send(spoofed, buildUnsubscribeRequest(kPublisherId));
    publishSeenBy(0, watcherMedia);
    send(spoofed, buildResendRequest(0, kAudioChannel));
    publishSeenBy(1, watcherMedia);

    EXPECT_EQ(spoofed.receive(0), std::nullopt);
    EXPECT_EQ(secondPort.receive(0), std::nullopt);
    EXPECT_EQ(watcherMedia.receive(0), std::nullopt);
    EXPECT_EQ(publisher.receive(0), std::nullopt);
    const MediaCounters counters = server.statistics().counters;
    EXPECT_EQ(counters.subscribesRefused, 2u);
    EXPECT_EQ(counters.unregistered, 5u);
    EXPECT_EQ(counters.relayed, 2u);
}

TEST_F(MediaServerTest, LossesOnEitherLegAreRepairedFromTheRings) {
    registerPublisher();
    subscribe(watcherRegistration, watcherMedia, kAudioBit);
    publishSeenBy(0, watcherMedia);
    publishSeenBy(3, watcherMedia);

    // The server asks the publisher for 1 and 2 on its next round, and once more 500 ms later.
    std::vector<std::uint32_t> asked;
    for (int round = 0; round < 30; ++round) {
        loop.advance(MediaServer::kLossIntervalMs);
        while (const auto request = publisher.receive(round == 29 ? 10 : 0)) {
            const auto parsed = readResendRequest(request->bytes);
            ASSERT_TRUE(parsed);
            EXPECT_EQ(parsed->channel, kAudioChannel);
            asked.push_back(parsed->sequence);
        }
    }
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{1, 2, 1, 2}));

    // The watcher asks the relay: what the ring holds comes back, what it lacks does not.
    send(watcherMedia, buildResendRequest(1, kAudioChannel));
    send(watcherMedia, buildResendRequest(3, kAudioChannel));
    const auto resent = next(watcherMedia);
    ASSERT_TRUE(resent);
    EXPECT_EQ(resent->bytes, audio(3));
    // The publisher's late answer is relayed once and then also in the ring.
    send(publisher, audio(1));
    const auto late = next(watcherMedia);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->bytes, audio(1));
    const auto counters = server.statistics().counters;
    EXPECT_EQ(counters.resendsAnswered, 1u);
    EXPECT_EQ(counters.resendsRefused, 1u);
    EXPECT_EQ(counters.requestsSent, 4u);
}

// A resend request carries no key: forged in a subscriber's name, it may add no more than half
// the stream the subscriber asked for.
TEST_F(MediaServerTest, ResendsToASubscriberStayWithinHalfOfWhatWasRelayedToIt) {
    registerPublisher();
    subscribe(watcherRegistration, watcherMedia, kAudioBit);
    for (std::uint32_t s = 0; s < 10; ++s) publishSeenBy(s, watcherMedia);
    for (int round = 0; round < 2; ++round)
        for (std::uint32_t s = 0; s < 10; ++s)
            send(watcherMedia, buildResendRequest(s, kAudioChannel));
    send(publisher, audio(10));
    int resent = 0;
    for (;;) {
        const auto datagram = next(watcherMedia);
        ASSERT_TRUE(datagram);
        if (datagram->bytes == audio(10)) break;
        ++resent;
    }
    EXPECT_EQ(resent, 10 * MediaRelay::kCreditPerPacket / MediaRelay::kCreditPerResend);
    EXPECT_EQ(server.statistics().counters.resendsRefused, 20u - 5u);
}

TEST_F(MediaServerTest, GrantsSubscriptionsAndSilentPublishersExpireOnTheLoop) {
    registerPublisher();
    // A grant not used within a minute is gone.
    send(watcherRegistration, registration(media_cmd::kReceive, kWatcherKey, kPublisherId));
    ASSERT_TRUE(next(watcherRegistration));
    loop.advance(MediaRelay::kGrantMs + 1);
    send(watcherMedia, buildSubscribeRequest({kPublisherId, kAudioBit}));

    // One subscriber renews every 30 s as receivers do; the other subscribes once, first, so
    // that its copy of a packet leaves before the renewing one's.
    LoopbackUdp keptRegistration, kept, once, onceRegistration;
    subscribe(onceRegistration, once, kAudioBit);
    subscribe(keptRegistration, kept, kAudioBit);
    std::uint32_t sequence = 0;
    for (std::uint32_t elapsed = 0; elapsed <= 120000; elapsed += 10000) {
        if (elapsed % 30000 == 0) send(kept, buildSubscribeRequest({kPublisherId, kAudioBit}));
        publishSeenBy(sequence, kept);
        const bool stillSubscribed = elapsed <= MediaRelay::kSubscriptionMs;
        EXPECT_EQ(once.receive(0).has_value(), stillSubscribed) << elapsed;
        ++sequence;
        loop.advance(10000);
    }
    EXPECT_EQ(watcherMedia.receive(0), std::nullopt);

    // A publisher silent for a minute is dropped.
    loop.advance(MediaRelay::kPublisherSilenceMs + MediaServer::kSweepIntervalMs);
    const auto figures = server.statistics();
    EXPECT_EQ(figures.counters.publishersSilent, 1u);
    EXPECT_EQ(figures.counters.subscriptionsExpired, 1u);
    EXPECT_EQ(figures.counters.subscribesRefused, 1u);
    EXPECT_EQ(figures.publishers, 0u);
}

class CappedMediaServerTest : public MediaServerTest {
protected:
    CappedMediaServerTest() : MediaServerTest(kCapBytesPerSecond) {}
    static constexpr std::uint32_t kCapBytesPerSecond = 4000;
};

TEST_F(CappedMediaServerTest, APublisherOverItsCapIsCutOffAndCounted) {
    registerPublisher();
    subscribe(watcherRegistration, watcherMedia, kAudioBit);
    // The burst holds MediaRelay::kMinimumBurstBytes: eight packets of 1011 bytes.
    for (std::uint32_t s = 0; s < 20; ++s) send(publisher, audio(s, 1000));
    ASSERT_TRUE(eventually([&] {
        const auto c = server.statistics().counters;
        return c.relayed + c.capped == 20;
    }));
    EXPECT_EQ(server.statistics().counters.relayed, 8u);
    // The bucket refills at the cap: a second later four more fit.
    loop.advance(1000);
    for (std::uint32_t s = 20; s < 30; ++s) send(publisher, audio(s, 1000));
    ASSERT_TRUE(eventually([&] {
        const auto c = server.statistics().counters;
        return c.relayed + c.capped == 30;
    }));
    EXPECT_EQ(server.statistics().counters.relayed, 8u + 4u);
}

}  // namespace
}  // namespace kiv
