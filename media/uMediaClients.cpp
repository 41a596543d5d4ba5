/*
 * Runs the registration handshakes with the media server and the traffic that follows. Both
 * clients send a request at once, repeat it from a timer, and decode answers on the receive thread
 * before posting them to the loop, where the state changes. The publisher then sends media through
 * the socket it registered with. The receiver instead learns a relay address, opens a second
 * socket and keeps its subscription alive from the same timer.
 */
#include "media/uMediaClients.h"

namespace kiv {

TSendClient::TSendClient(EventLoop& loop, std::int32_t userId, std::int32_t loginKey,
                         std::string_view scrambleKey, std::int32_t reserved)
    : loop_(loop),
      userId_(userId),
      reserved_(reserved),
      keyText_(mediaKeyText(loginKey, scrambleKey)),
      endpoint_(loop),
      timer_(loop, [this] { onTimer(); }) {
    endpoint_.OnReceive = [this, alive = std::weak_ptr<int>(alive_)](
                              std::uint32_t, std::uint16_t, std::span<const std::uint8_t> bytes) {
        const auto answer = readPublishAnswer(bytes);
        if (!answer) return;
        const std::uint64_t generation = generation_;
        loop_.post([this, alive, generation, a = *answer] {
            // The posted call may run after the client is gone or has reconnected. The alive test
            // comes first because generation_ is itself a member of the client; the generation
            // then rejects answers from before the last disconnect.
            if (alive.lock() && generation == generation_) onAnswer(a);
        });
    };
}

TSendClient::~TSendClient() {
    disconnect();
}

void TSendClient::connect(std::uint32_t address, std::uint16_t port) {
    disconnect();
    state_ = MediaClientState::Registering;
    serverAddress_ = address;
    serverPort_ = port;
    endpoint_.setPort(0);
    endpoint_.setActive(true);
    attempts_ = 0;
    // The timer's first tick comes only after the interval, so onTimer is called directly to send
    // the first request now.
    timer_.start(kAttemptIntervalMs);
    onTimer();
}

void TSendClient::disconnect() {
    timer_.stop();
    // Raised so that answers already queued on the loop are ignored when their turn comes.
    ++generation_;
    state_ = MediaClientState::Idle;
    connected_ = false;
    endpoint_.setActive(false);
}

bool TSendClient::sendData(std::uint8_t channel, std::span<const std::uint8_t> payload) {
    if (!connected_) return false;
    return endpoint_.sendData(channel, serverAddress_, serverPort_, payload);
}

void TSendClient::onTimer() {
    // Requests go out at 0, 2 and so on up to 18 seconds; the eleventh call, at 20 seconds, gives
    // up.
    if (++attempts_ <= kAttempts) {
        endpoint_.send(serverAddress_, serverPort_,
                       buildPublishRequest({keyText_, userId_, reserved_}));
        return;
    }
    timer_.stop();
    endpoint_.setActive(false);
    state_ = MediaClientState::NoAnswer;
}

void TSendClient::onAnswer(const PublishAnswer& answer) {
    // Giving up closes the endpoint without raising the generation, so an answer still queued then
    // is stopped here.
    if (!endpoint_.active()) return;
    timer_.stop();
    // A success that names another user is handled as a refusal.
    if (answer.result == 0 && answer.userId == userId_) {
        state_ = MediaClientState::Connected;
        connected_ = true;
        return;
    }
    if (connected_) return;  // a late refusal changes nothing
    endpoint_.setActive(false);
    state_ = MediaClientState::Refused;
}

TRecvClient::TRecvClient(EventLoop& loop, std::int32_t memberId, std::int32_t loginKey,
                         std::string_view scrambleKey, std::int32_t reserved)
    : loop_(loop),
      memberId_(memberId),
      reserved_(reserved),
      keyText_(mediaKeyText(loginKey, scrambleKey)),
      media_(loop),
      timer_(loop, [this] { onTimer(); }) {
    registration_.OnReceive = [this, alive = std::weak_ptr<int>(alive_)](
                                  std::uint32_t, std::uint16_t,
                                  std::span<const std::uint8_t> bytes) {
        auto answer = readReceiveAnswer(bytes);
        if (!answer) return;
        const std::uint64_t generation = generation_;
        loop_.post([this, alive, generation, a = std::move(*answer)] {
            if (alive.lock() && generation == generation_) onAnswer(a);
        });
    };
    media_.OnData = [this](std::uint32_t, std::uint16_t, std::span<const std::uint8_t> datagram) {
        const auto packet = TBufferUDP::unpack(datagram);
        // Packets without payload are not passed on. OnData is read on the receive thread without
        // a lock, which is why it must not change after connect.
        if (packet && !packet->payload.empty() && OnData)
            OnData(*this, packet->channel, packet->payload);
    };
}

TRecvClient::~TRecvClient() {
    disconnect();
}

void TRecvClient::connect(std::uint32_t address, std::uint16_t port) {
    disconnect();
    state_ = MediaClientState::Registering;
    serverAddress_ = address;
    serverPort_ = port;
    registration_.setPort(0);
    registration_.setActive(true);
    attempts_ = 0;
    timer_.start(kAttemptIntervalMs);
    onTimer();
}

void TRecvClient::disconnect() {
    timer_.stop();
    ++generation_;
    state_ = MediaClientState::Idle;
    // The farewell needs the open media socket and the relay address, so it precedes the shutdown;
    // it is sent twice because UDP may lose one and no confirmation is awaited.
    if (connected_ && media_.active()) {
        const MediaRecord bye = buildUnsubscribeRequest(memberId_);
        media_.send(relayAddress_, relayPort_, bye);
        media_.send(relayAddress_, relayPort_, bye);
    }
    connected_ = false;
    media_.setActive(false);
    registration_.setActive(false);
}

// Channel 3 is bit 2, value 4. Index 0 replaces the whole mask, so switching it on also clears
// channels 25 to 32. Before the connection the mask is only stored; later a change is sent at
// once.
void TRecvClient::setChannel(int index, bool on) {
    std::uint32_t mask = channelMask_;
    if (index == 0) {
        mask = on ? kAllChannelsMask : 0;
    } else if (index >= kFirstMediaChannel && index <= kLastMediaChannel) {
        const std::uint32_t bit = 1u << (index - 1);
        mask = on ? (mask | bit) : (mask & ~bit);
    }
    if (mask == channelMask_) return;
    channelMask_ = mask;
    if (connected_) sendSubscription();
}

void TRecvClient::onTimer() {
    // One timer serves both phases: retries while registering, then renewal of the subscription.
    if (state_ != MediaClientState::Registering) {
        sendSubscription();
        return;
    }
    if (++attempts_ <= kAttempts) {
        registration_.send(serverAddress_, serverPort_,
                           buildReceiveRequest({keyText_, memberId_, reserved_}));
        return;
    }
    timer_.stop();
    registration_.setActive(false);
    state_ = MediaClientState::NoAnswer;
}

void TRecvClient::onAnswer(const ReceiveAnswer& answer) {
    if (!registration_.active()) return;
    // A relay address of 0 means refusal. The registration socket stays open after success, so a
    // further answer can move the client to another relay, while a late refusal is ignored.
    if (answer.relayAddress != 0) {
        relayAddress_ = answer.relayAddress;
        relayPort_ = answer.relayPort;
        relayText_ = answer.relayText;
        media_.setPort(0);
        media_.setActive(true);
        state_ = MediaClientState::Connected;
        connected_ = true;
        // Replaces the 2-second retry interval with the keep-alive one.
        timer_.start(kKeepAliveMs);
        // Must follow connected_ = true, since sendSubscription does nothing before that.
        sendSubscription();
        return;
    }
    if (connected_) return;
    timer_.stop();
    registration_.setActive(false);
    state_ = MediaClientState::Refused;
}

void TRecvClient::sendSubscription() {
    if (!connected_) return;
    std::array<std::uint8_t, subscribe_request::kBytes> request{};
    writeSubscribeRequest(request, {memberId_, channelMask_});
    media_.send(relayAddress_, relayPort_, request);
}

}  // namespace kiv
