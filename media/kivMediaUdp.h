#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "foundation/EventLoop.h"
#include "media/uMediaClients.h"

namespace kiv {

// The publishing side's media component: each start registers afresh with the media server,
// each stop drops the registration. start and stop on the loop's thread; send from any
// thread (capture and encoder callbacks).
class TkivSendUDP {
public:
    TkivSendUDP(EventLoop& loop, std::string scrambleKey);
    ~TkivSendUDP();
    TkivSendUDP(const TkivSendUDP&) = delete;
    TkivSendUDP& operator=(const TkivSendUDP&) = delete;

    void start(std::int32_t userId, std::string nickname, std::int32_t loginKey,
               std::uint16_t serverPort, std::uint32_t serverAddress);
    void stop();
    // Dropped unless a client is connected; false then, or when the endpoint refuses it.
    bool send(std::uint8_t channel, std::span<const std::uint8_t> payload);

    // Idle when not started.
    MediaClientState state() const;
    std::uint16_t localPort() const;

private:
    EventLoop& loop_;
    const std::string scrambleKey_;
    std::int32_t userId_ = 0;
    std::string nickname_;  // kept only
    std::uint32_t serverAddress_ = 0;
    std::uint16_t serverPort_ = 0;
    mutable std::mutex mutex_;             // send against start and stop
    std::unique_ptr<TSendClient> client_;  // guarded by mutex_
};

// The watching side's media component for one member: each start registers as a receiver
// and subscribes to video and audio; OnAVPack gets each payload on the media receive thread
// while running and not local. After stop returns no OnAVPack runs, not even for datagrams
// already queued. start and stop on the loop's thread.
class TkivRecvUDP {
public:
    using AVPackHandler = std::function<void(TkivRecvUDP& sender, std::uint8_t channel,
                                             std::span<const std::uint8_t> payload)>;

    TkivRecvUDP(EventLoop& loop, std::string scrambleKey);
    ~TkivRecvUDP();
    TkivRecvUDP(const TkivRecvUDP&) = delete;
    TkivRecvUDP& operator=(const TkivRecvUDP&) = delete;

    // Set before start.
    AVPackHandler OnAVPack;

    void start(std::int32_t memberId, std::string nickname, std::int32_t loginKey,
               bool receiveAudio, bool receiveVideo, std::uint16_t serverPort,
               std::uint32_t serverAddress, bool local);
    void stop();

    bool running() const { return running_; }
    // The current client, or none.
    TRecvClient* client() { return client_.get(); }

private:
    EventLoop& loop_;
    const std::string scrambleKey_;
    std::int32_t memberId_ = 0;
    std::string nickname_;  // kept only
    std::uint32_t serverAddress_ = 0;
    std::uint16_t serverPort_ = 0;
    bool local_ = false;
    std::atomic<bool> running_{false};
    std::unique_ptr<TRecvClient> client_;
};

}  // namespace kiv
