#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "media/uBufferUdp.h"
#include "transport/uUdp.h"

namespace kiv {

// Registration states of both media clients.
enum class MediaClientState : std::uint8_t {
    Idle = 0,
    Registering = 1,
    Connected = 2,
    Refused = 3,
    NoAnswer = 4,
};

// Registers the local user as a publisher with a media server (3000, up to 10 times 2 s
// apart, until 3001) and then sends payloads to it through one media endpoint; the media
// flow itself keeps the server's binding alive. connect, disconnect and the timer belong to
// the loop's thread; sendData may come from any thread. Answers arrive on the endpoint's
// receive thread and are handled on the loop.
class TSendClient {
public:
    static constexpr std::uint32_t kAttemptIntervalMs = 2000;
    static constexpr int kAttempts = 10;

    // `scrambleKey` is the deployment's key for the login key's text.
    TSendClient(EventLoop& loop, std::int32_t userId, std::int32_t loginKey,
                std::string_view scrambleKey, std::int32_t reserved = 0);
    ~TSendClient();
    TSendClient(const TSendClient&) = delete;
    TSendClient& operator=(const TSendClient&) = delete;

    void connect(std::uint32_t address, std::uint16_t port);
    void disconnect();
    // False when not connected or refused by the endpoint (channel, size).
    bool sendData(std::uint8_t channel, std::span<const std::uint8_t> payload);

    MediaClientState state() const { return state_; }
    bool connected() const { return connected_; }
    std::uint16_t localPort() const { return endpoint_.boundPort(); }
    TBufferUDP& endpoint() { return endpoint_; }

private:
    void onTimer();
    void onAnswer(const PublishAnswer& answer);

    EventLoop& loop_;
    const std::int32_t userId_;
    const std::int32_t reserved_;
    const std::string keyText_;
    std::uint32_t serverAddress_ = 0;
    std::uint16_t serverPort_ = 0;
    std::atomic<MediaClientState> state_{MediaClientState::Idle};
    std::atomic<bool> connected_{false};
    int attempts_ = 0;
    std::atomic<std::uint64_t> generation_{0};  // an answer of an older connect is ignored
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    TBufferUDP endpoint_;
    Timer timer_;
};

// Registers as a receiver of one member's stream (1501 on a registration socket until 1502
// names the relay), then subscribes on a media endpoint of its own port (1001 with the
// channel mask, again every 30 s) and hands each payload that arrives to OnData on the media
// receive thread. Disconnect unsubscribes (1002, twice) and joins both receive threads, so no
// OnData runs after it returns.
class TRecvClient {
public:
    using DataHandler = std::function<void(TRecvClient& sender, std::uint8_t channel,
                                           std::span<const std::uint8_t> payload)>;
    static constexpr std::uint32_t kAttemptIntervalMs = 2000;
    static constexpr std::uint32_t kKeepAliveMs = 30000;
    static constexpr int kAttempts = 10;
    static constexpr std::uint32_t kAllChannelsMask = 0x00FFFFFF;  // channels 1 to 24

    TRecvClient(EventLoop& loop, std::int32_t memberId, std::int32_t loginKey,
                std::string_view scrambleKey, std::int32_t reserved = 0);
    ~TRecvClient();
    TRecvClient(const TRecvClient&) = delete;
    TRecvClient& operator=(const TRecvClient&) = delete;

    // Set before connect.
    DataHandler OnData;

    void connect(std::uint32_t address, std::uint16_t port);
    void disconnect();
    // Index 0: every channel of the all-channels mask; 1..32: that channel; others nothing.
    void setChannel(int index, bool on);

    MediaClientState state() const { return state_; }
    bool connected() const { return connected_; }
    std::uint32_t channelMask() const { return channelMask_; }
    std::uint32_t relayAddress() const { return relayAddress_; }
    std::uint16_t relayPort() const { return relayPort_; }
    const std::string& relayText() const { return relayText_; }
    std::uint16_t registrationPort() const { return registration_.boundPort(); }
    std::uint16_t mediaPort() const { return media_.boundPort(); }

private:
    void onTimer();
    void onAnswer(const ReceiveAnswer& answer);
    void sendSubscription();

    EventLoop& loop_;
    const std::int32_t memberId_;
    const std::int32_t reserved_;
    const std::string keyText_;
    std::uint32_t serverAddress_ = 0;
    std::uint16_t serverPort_ = 0;
    std::atomic<MediaClientState> state_{MediaClientState::Idle};
    std::atomic<bool> connected_{false};
    std::uint32_t relayAddress_ = 0;
    std::uint16_t relayPort_ = 0;
    std::string relayText_;  // kept, not used
    std::uint32_t channelMask_ = 0;
    int attempts_ = 0;
    std::atomic<std::uint64_t> generation_{0};
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    TUDP registration_;
    TBufferUDP media_;
    Timer timer_;
};

}  // namespace kiv
