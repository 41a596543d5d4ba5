#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "foundation/Tick.h"
#include "protocol/MediaMessages.h"
#include "server/MediaOutbox.h"
#include "server/RelayChannel.h"

namespace kiv {

// What the relay did, since it started.
struct MediaCounters {
    std::uint64_t relayed = 0;       // datagrams sent on to subscribers
    std::uint64_t duplicates = 0;    // publisher packets the ring already held
    std::uint64_t unregistered = 0;  // data, resend requests from no registered endpoint
    std::uint64_t malformed = 0;     // neither data, resend request, 1001 nor 1002
    std::uint64_t capped = 0;        // publisher packets over the rate cap
    std::uint64_t resendsAnswered = 0;
    std::uint64_t resendsRefused = 0;  // not in the ring, or over the subscriber's credit
    std::uint64_t requestsSent = 0;    // resend requests to publishers
    std::uint64_t requestsWithheld = 0;
    std::uint64_t subscribesRefused = 0;  // 1001 without a fresh grant for its address
    std::uint64_t publishersSilent = 0;   // dropped after a minute without data
    std::uint64_t subscriptionsExpired = 0;
    std::uint64_t publishersRevoked = 0;  // taken off their mic while publishing
};

// The relay's state, without sockets or threads: registered publishers with a ring and a
// loss table per channel, grants to receivers' addresses, and subscriptions. Its owner
// serialises every call and gives it the time; whatever it sends goes out through the outbox.
//
// Nothing here sends to an address that did not register: data is relayed only to endpoints
// that subscribed under a fresh grant for their address, resends go only to such endpoints
// (no more of them than half the packets relayed to the endpoint), and resend requests go
// only to a registered publisher (no more bytes of them than it sent).
class MediaRelay {
public:
    static constexpr std::uint32_t kPublisherSilenceMs = 60000;
    static constexpr std::uint32_t kSubscriptionMs = 90000;
    static constexpr std::uint32_t kGrantMs = 60000;
    static constexpr std::uint32_t kSilentChannelMs = 180000;
    // A subscriber earns a resend for every two packets relayed to it (two requests per loss
    // need less even at 20 % loss), and saves up at most a ring's worth: a forged request in
    // its name adds at most half its own stream.
    static constexpr int kCreditPerPacket = 1;
    static constexpr int kCreditPerResend = 2;
    static constexpr int kMaxCredit = static_cast<int>(RelayChannel::kSlots) * kCreditPerResend;
    static constexpr std::int64_t kRequestBudgetBytes = 16384;
    // Half a second of the cap, but at least a few video fragments.
    static constexpr std::int64_t kMinimumBurstBytes = 8192;

    explicit MediaRelay(std::uint32_t capBytesPerSecond);
    ~MediaRelay();
    MediaRelay(const MediaRelay&) = delete;
    MediaRelay& operator=(const MediaRelay&) = delete;

    void setCap(std::uint32_t bytesPerSecond) { capBytesPerSecond_ = bytesPerSecond; }
    std::uint32_t cap() const { return capBytesPerSecond_; }

    // The user's data now comes from this endpoint; his stream's numbering starts afresh.
    void addPublisher(std::int32_t userId, std::uint32_t address, std::uint16_t port, Tick now);
    bool publishing(std::int32_t userId) const;
    // The user may no longer publish: his registration, the subscriptions to him and the
    // grants to watch him go at once. False when there was none of them.
    bool dropPublisher(std::int32_t userId);
    // Lets one endpoint at `address` subscribe to the member's stream within kGrantMs.
    void grant(std::int32_t memberId, std::uint32_t address, Tick now);

    // A datagram that is not a registration: data, a resend request, 1001 or 1002.
    void receive(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> bytes,
                 Tick now, MediaOutbox& out);
    // Asks publishers for what their streams miss; every 100 ms.
    void askForLosses(Tick now, MediaOutbox& out);
    // Drops silent publishers, expired subscriptions and stale grants; returns the publishers
    // dropped.
    std::vector<std::int32_t> sweep(Tick now);

    const MediaCounters& counters() const { return counters_; }
    std::size_t publisherCount() const { return publishers_.size(); }
    std::size_t subscriptionCount() const { return subscribers_.size(); }
    std::size_t grantCount() const { return grants_.size(); }

private:
    using Endpoint = std::uint64_t;

    struct Subscriber {
        Endpoint endpoint = 0;
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        std::uint32_t channelMask = 0;
        Tick lastHeard = 0;
        int credit = 0;
    };
    struct Stream {
        bool publishing = false;
        Endpoint publisher = 0;
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        Tick lastHeard = 0;
        std::int64_t capBytes = 0;  // the cap's bucket
        Tick capRefilled = 0;
        std::int64_t requestBudget = 0;
        std::array<std::unique_ptr<RelayChannel>, kLastMediaChannel> channels;
        std::vector<Subscriber> subscribers;
    };

    static Endpoint endpointOf(std::uint32_t address, std::uint16_t port) {
        return (Endpoint{address} << 16) | port;
    }
    static std::uint64_t grantKey(std::int32_t memberId, std::uint32_t address) {
        return (std::uint64_t{static_cast<std::uint32_t>(memberId)} << 32) | address;
    }

    void onData(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> bytes,
                Tick now, MediaOutbox& out);
    void onResendRequest(std::uint32_t address, std::uint16_t port, const ResendRequest& request,
                         MediaOutbox& out);
    void onSubscribe(std::uint32_t address, std::uint16_t port, const Subscription& subscription,
                     Tick now);
    void onUnsubscribe(std::uint32_t address, std::uint16_t port, std::int32_t memberId);
    bool spendCap(Stream& stream, std::size_t bytes, Tick now) const;
    std::int64_t burstBytes() const;
    Subscriber* findSubscriber(Endpoint endpoint, std::int32_t* memberId);
    void removeSubscriber(Endpoint endpoint);
    void stopPublishing(Stream& stream);

    std::uint32_t capBytesPerSecond_;
    std::unordered_map<std::int32_t, Stream> streams_;        // by the publisher's user id
    std::unordered_map<Endpoint, std::int32_t> publishers_;   // endpoint -> user id
    std::unordered_map<Endpoint, std::int32_t> subscribers_;  // endpoint -> member watched
    std::unordered_map<std::uint64_t, Tick> grants_;          // member and address -> when
    MediaCounters counters_;
};

}  // namespace kiv
