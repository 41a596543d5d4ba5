/*
 * Relays media datagrams from registered publishers to the subscribers of their streams, and
 * handles lost packets in both directions. Each stream holds its publisher's endpoint, channels
 * and subscriber list, while publishers_ and subscribers_ map a sender's endpoint back to a user
 * id. Those indexes must change together with the streams, because several lookups use the stream
 * they name without checking that it exists. receive handles incoming traffic; askForLosses and
 * sweep depend on being called regularly with the current time.
 */
#include "server/MediaRelay.h"

#include <algorithm>

namespace kiv {

MediaRelay::MediaRelay(std::uint32_t capBytesPerSecond) : capBytesPerSecond_(capBytesPerSecond) {}

MediaRelay::~MediaRelay() = default;

void MediaRelay::addPublisher(std::int32_t userId, std::uint32_t address, std::uint16_t port,
                              Tick now) {
    const Endpoint endpoint = endpointOf(address, port);
    // The endpoint may have belonged to another user's earlier registration.
    if (const auto earlier = publishers_.find(endpoint);
        earlier != publishers_.end() && earlier->second != userId) {
        if (const auto other = streams_.find(earlier->second); other != streams_.end())
            stopPublishing(other->second);
    }
    // This may find a stream that already has subscribers, from before the registration or from an
    // earlier one; they stay and receive the new data.
    Stream& stream = streams_[userId];
    // A user who registers again from another port must not leave his old endpoint accepted as a
    // source.
    if (stream.publishing) publishers_.erase(stream.publisher);
    for (auto& channel : stream.channels)
        if (channel) channel->forget();
    stream.publishing = true;
    stream.publisher = endpoint;
    stream.address = address;
    stream.port = port;
    stream.lastHeard = now;
    // The bucket starts full so the first burst passes, but the request budget starts empty: the
    // publisher must send data before he is asked for anything.
    stream.capBytes = burstBytes();
    stream.capRefilled = now;
    stream.requestBudget = 0;
    publishers_[endpoint] = userId;
}

bool MediaRelay::publishing(std::int32_t userId) const {
    const auto found = streams_.find(userId);
    return found != streams_.end() && found->second.publishing;
}

bool MediaRelay::dropPublisher(std::int32_t userId) {
    const auto grantsBefore = grants_.size();
    std::erase_if(grants_, [&](const auto& entry) {
        // The upper half of a grant key is the member id, so this removes the grants for him at
        // every address.
        return static_cast<std::int32_t>(entry.first >> 32) == userId;
    });
    const auto found = streams_.find(userId);
    // With no stream left, removed grants alone still make the result true.
    if (found == streams_.end()) return grants_.size() != grantsBefore;
    Stream& stream = found->second;
    if (stream.publishing) ++counters_.publishersRevoked;
    stopPublishing(stream);
    // The index entries go before the stream does; otherwise a later request from such an endpoint
    // would look up a stream that is gone.
    for (const Subscriber& subscriber : stream.subscribers) subscribers_.erase(subscriber.endpoint);
    streams_.erase(found);
    return true;
}

void MediaRelay::grant(std::int32_t memberId, std::uint32_t address, Tick now) {
    grants_[grantKey(memberId, address)] = now;
}

void MediaRelay::receive(std::uint32_t address, std::uint16_t port,
                         std::span<const std::uint8_t> bytes, Tick now, MediaOutbox& out) {
    // The data test runs first, then each reader in turn; only a datagram that none of them takes
    // counts as malformed.
    if (hasMediaPacketMagic(bytes)) {
        onData(address, port, bytes, now, out);
    } else if (const auto request = readResendRequest(bytes)) {
        onResendRequest(address, port, *request, out);
    } else if (const auto subscription = readSubscribeRequest(bytes)) {
        onSubscribe(address, port, *subscription, now);
    } else if (const auto memberId = readUnsubscribeRequest(bytes)) {
        onUnsubscribe(address, port, *memberId);
    } else {
        ++counters_.malformed;
    }
}

void MediaRelay::onData(std::uint32_t address, std::uint16_t port,
                        std::span<const std::uint8_t> bytes, Tick now, MediaOutbox& out) {
    const auto publisher = publishers_.find(endpointOf(address, port));
    if (publisher == publishers_.end()) {
        ++counters_.unregistered;
        return;
    }
    const auto packet = readMediaDataPacket(bytes);
    // Channels count from 1, so this check must precede the channel - 1 used below for both array
    // slot and mask bit: channel 3 uses slot 2 and bit value 4.
    if (!packet || !isMediaChannel(packet->channel)) {
        ++counters_.malformed;
        return;
    }
    Stream& stream = streams_.find(publisher->second)->second;
    // The cap is charged before the duplicate test, so repeated packets use it up too. A capped
    // packet neither renews lastHeard nor earns request budget.
    if (!spendCap(stream, bytes.size(), now)) {
        ++counters_.capped;
        return;
    }
    stream.lastHeard = now;
    stream.requestBudget = std::min(kRequestBudgetBytes,
                                    stream.requestBudget + static_cast<std::int64_t>(bytes.size()));
    auto& channel = stream.channels[packet->channel - 1];
    if (!channel) channel = std::make_unique<RelayChannel>();
    switch (channel->accept(packet->sequence, bytes, now)) {
        case RelayChannel::Arrival::Duplicate:
            ++counters_.duplicates;
            return;
        case RelayChannel::Arrival::TooLong:
            ++counters_.malformed;
            return;
        case RelayChannel::Arrival::New:
            break;
    }
    const std::uint32_t bit = 1u << (packet->channel - 1);
    for (Subscriber& subscriber : stream.subscribers) {
        // A subscriber that left this channel out of its mask gets no packet and earns no credit
        // for it.
        if ((subscriber.channelMask & bit) == 0) continue;
        out.add(subscriber.address, subscriber.port, bytes);
        subscriber.credit = std::min(kMaxCredit, subscriber.credit + kCreditPerPacket);
        ++counters_.relayed;
    }
    // The views point into the receive buffer: they leave before it is reused.
    out.flush();
}

void MediaRelay::onResendRequest(std::uint32_t address, std::uint16_t port,
                                 const ResendRequest& request, MediaOutbox& out) {
    std::int32_t memberId = 0;
    Subscriber* subscriber = findSubscriber(endpointOf(address, port), &memberId);
    if (subscriber == nullptr) {
        ++counters_.unregistered;
        return;
    }
    if (!isMediaChannel(request.channel)) {
        ++counters_.malformed;
        return;
    }
    const auto& channel = streams_.find(memberId)->second.channels[request.channel - 1];
    // A channel that has carried no data yet gives an empty span and is refused just like a
    // sequence the ring does not hold.
    const auto stored =
        channel ? channel->stored(request.sequence) : std::span<const std::uint8_t>{};
    if (stored.empty() || subscriber->credit < kCreditPerResend) {
        ++counters_.resendsRefused;
        return;
    }
    // Credit is spent only on a resend that really goes out. After three relayed packets a new
    // subscriber has 3; one resend leaves 1, so a second is refused until another packet arrives.
    subscriber->credit -= kCreditPerResend;
    out.add(address, port, stored);
    // The queued view points into the channel's ring, so it is sent before later packets can reuse
    // the slot.
    out.flush();
    ++counters_.resendsAnswered;
}

void MediaRelay::onSubscribe(std::uint32_t address, std::uint16_t port,
                             const Subscription& subscription, Tick now) {
    const Endpoint endpoint = endpointOf(address, port);
    std::int32_t watched = 0;
    // A repeat for the member already watched needs no grant. It updates the mask and renews the
    // subscription while the earned credit stays; resend requests do not renew it.
    if (Subscriber* subscriber = findSubscriber(endpoint, &watched);
        subscriber != nullptr && watched == subscription.userId) {
        subscriber->channelMask = subscription.channelMask;
        subscriber->lastHeard = now;
        return;
    }
    // A first 1001 carries no key: it is believed only from the address that was granted the
    // member's stream a moment ago, and only once per grant.
    const auto granted = grants_.find(grantKey(subscription.userId, address));
    if (granted == grants_.end() || ticksSince(now, granted->second) > kGrantMs) {
        ++counters_.subscribesRefused;
        return;
    }
    // The grant is used up here, so a second endpoint at the same address needs its own.
    grants_.erase(granted);
    // An endpoint watches one member at a time. The old subscription goes only after the grant has
    // been accepted, so a refused switch leaves it running.
    removeSubscriber(endpoint);
    // Before the member's registration his stream has no publisher yet; it keeps the
    // subscription for him.
    const auto stream = streams_.try_emplace(subscription.userId).first;
    stream->second.subscribers.push_back(
        Subscriber{endpoint, address, port, subscription.channelMask, now, 0});
    subscribers_[endpoint] = subscription.userId;
}

void MediaRelay::onUnsubscribe(std::uint32_t address, std::uint16_t port, std::int32_t memberId) {
    const Endpoint endpoint = endpointOf(address, port);
    const auto found = subscribers_.find(endpoint);
    // Naming a member other than the one watched changes nothing, so a late message about an
    // earlier member cannot end the current subscription.
    if (found == subscribers_.end() || found->second != memberId) {
        ++counters_.unregistered;
        return;
    }
    removeSubscriber(endpoint);
}

void MediaRelay::askForLosses(Tick now, MediaOutbox& out) {
    for (auto& entry : streams_) {
        Stream& stream = entry.second;
        if (!stream.publishing) continue;
        for (auto& channel : stream.channels) {
            if (!channel || ticksSince(now, channel->lastHeard()) >= kSilentChannelMs) continue;
            // The position in the array gives back the channel number the request must carry: slot
            // 0 is channel 1.
            const auto number = static_cast<std::uint8_t>(&channel - stream.channels.data() + 1);
            channel->dueRequests(
                now,
                [&] {
                    // Each request is paid for from the bytes the publisher has sent, and the
                    // charge is made in the same step as the check.
                    if (stream.requestBudget < static_cast<std::int64_t>(resend_request::kBytes)) {
                        ++counters_.requestsWithheld;
                        return false;
                    }
                    stream.requestBudget -= resend_request::kBytes;
                    return true;
                },
                [&](std::uint32_t sequence) {
                    // The slot is already queued when it is returned, so it must be filled before
                    // anything else is added: another add could flush it unwritten.
                    const auto slot =
                        out.addShort(stream.address, stream.port, resend_request::kBytes);
                    writeResendRequest(std::span(slot.data(), resend_request::kBytes), sequence,
                                       number);
                    ++counters_.requestsSent;
                });
        }
    }
    out.flush();
}

std::vector<std::int32_t> MediaRelay::sweep(Tick now) {
    std::vector<std::int32_t> silent;
    for (auto it = streams_.begin(); it != streams_.end();) {
        Stream& stream = it->second;
        if (stream.publishing && ticksSince(now, stream.lastHeard) > kPublisherSilenceMs) {
            // Stopping keeps the subscribers, so the stream survives below while any remain and
            // resumes if the user registers again.
            stopPublishing(stream);
            silent.push_back(it->first);
            ++counters_.publishersSilent;
        }
        std::erase_if(stream.subscribers, [&](const Subscriber& subscriber) {
            if (ticksSince(now, subscriber.lastHeard) <= kSubscriptionMs) return false;
            // The predicate also clears the endpoint's index entry, keeping it in step with the
            // list.
            subscribers_.erase(subscriber.endpoint);
            ++counters_.subscriptionsExpired;
            return true;
        });
        // Only a stream with neither publisher nor subscribers is erased, so no subscription is
        // left naming a missing stream. erase returns the next entry, hence no increment in that
        // branch.
        if (!stream.publishing && stream.subscribers.empty()) {
            it = streams_.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(grants_,
                  [&](const auto& entry) { return ticksSince(now, entry.second) > kGrantMs; });
    return silent;
}

bool MediaRelay::spendCap(Stream& stream, std::size_t bytes, Tick now) const {
    // A token bucket: at a cap of 100000 bytes per second, 20 ms add 2000 bytes, up to a burst of
    // 50000. Starting empty, a 1200-byte packet then passes and leaves 800. A time earlier than
    // the last refill adds nothing instead of draining the bucket.
    const std::int64_t elapsedMs = std::max<std::int64_t>(0, tickDiff(now, stream.capRefilled));
    stream.capRefilled = now;
    stream.capBytes =
        std::min(burstBytes(), stream.capBytes + elapsedMs * capBytesPerSecond_ / 1000);
    if (stream.capBytes < static_cast<std::int64_t>(bytes)) return false;
    stream.capBytes -= static_cast<std::int64_t>(bytes);
    return true;
}

std::int64_t MediaRelay::burstBytes() const {
    // A cap of 10000 would give 5000, so the minimum of 8192 applies.
    return std::max<std::int64_t>(kMinimumBurstBytes, capBytesPerSecond_ / 2);
}

// The returned pointer refers into the stream's subscriber vector and holds only until that list
// changes. memberId is written only when the endpoint is known.
MediaRelay::Subscriber* MediaRelay::findSubscriber(Endpoint endpoint, std::int32_t* memberId) {
    const auto found = subscribers_.find(endpoint);
    if (found == subscribers_.end()) return nullptr;
    *memberId = found->second;
    auto& list = streams_.find(found->second)->second.subscribers;
    const auto subscriber = std::find_if(
        list.begin(), list.end(), [&](const Subscriber& s) { return s.endpoint == endpoint; });
    return subscriber == list.end() ? nullptr : &*subscriber;
}

void MediaRelay::removeSubscriber(Endpoint endpoint) {
    const auto found = subscribers_.find(endpoint);
    // An unknown endpoint is ignored, which lets onSubscribe call this for newcomers as well.
    if (found == subscribers_.end()) return;
    if (const auto stream = streams_.find(found->second); stream != streams_.end())
        std::erase_if(stream->second.subscribers,
                      [&](const Subscriber& s) { return s.endpoint == endpoint; });
    subscribers_.erase(found);
}

void MediaRelay::stopPublishing(Stream& stream) {
    publishers_.erase(stream.publisher);
    stream.publishing = false;
    // Freeing the channels drops their stored packets, so resend requests find nothing until new
    // data arrives.
    for (auto& channel : stream.channels) channel.reset();
}

}  // namespace kiv
