#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "audio/TkivAudioRecv.h"
#include "foundation/EventLoop.h"
#include "media/VideoRecvPanel.h"
#include "media/kivMediaUdp.h"
#include "protocol/Ids.h"

namespace kiv {

// What a receiving channel asks of its member's video panel: the window in the client, a
// panel without a window in the bot and the tests. Loop thread, except fragmentIn.
class AVVideoPanel {
public:
    virtual ~AVVideoPanel() = default;
    virtual void initPanel(const std::string& resourcePath, InMicType micType) = 0;
    virtual void startPanel(UserId user, const std::string& nickname, std::uint16_t port,
                            const std::string& address, VideoRecvPanel::Rights rights,
                            bool local) = 0;
    virtual void stopPanel() = 0;
    virtual void pausePanel() = 0;
    virtual void resumePanel() = 0;
    virtual void releasePanel() = 0;
    virtual void setPanelVolume(int volume) = 0;
    // On the transport's receive thread; the fragment is valid during the call only.
    virtual void fragmentIn(std::span<const std::uint8_t> fragment) = 0;
};

// One member's audio and video on the watching side, bound to one transport connection:
// channel 1 goes to the video panel, channel 2 to the audio receiver, anything else nowhere.
// The own panel (local) has no transport; its pictures and levels come from the publisher.
// Every call on the loop's thread; payloads arrive on the transport's receive thread.
class AVReceiveChannel {
public:
    static constexpr std::uint8_t kVideoChannel = 1;
    static constexpr std::uint8_t kAudioChannel = 2;

    struct Counters {
        std::uint64_t video = 0;
        std::uint64_t audio = 0;
        std::uint64_t ignored = 0;  // other channels, or a route that threw
    };

    AVReceiveChannel(EventLoop& loop, AVVideoPanel& panel, std::string scrambleKey,
                     TkivAudioRecv::SourceFactory sources);
    ~AVReceiveChannel();
    AVReceiveChannel(const AVReceiveChannel&) = delete;
    AVReceiveChannel& operator=(const AVReceiveChannel&) = delete;

    void init(const std::string& resourcePath, InMicType micType);
    void start(std::int32_t userId, std::string nickname, std::int32_t loginKey,
               std::uint16_t serverPort, std::uint32_t serverAddress, VideoRecvPanel::Rights rights,
               bool local);
    // The transport stops first and joins its receive thread, so that a payload being routed
    // finishes against a live panel and audio receiver.
    void stop();

    // The audio-video switch: nothing more comes from the network while paused.
    void pauseAll();
    // A new registration with the kept member, when one is set and the panel is not local.
    void resumeAll();
    // The watch switch: the panel only; audio and transport go on.
    void pauseVideo();
    void resumeVideo();
    // The audio switch; video and transport go on.
    void mute();
    void unmute();
    void release();

    // What the transport's OnAVPack does; any thread.
    void route(std::uint8_t channel, std::span<const std::uint8_t> payload);

    bool active() const { return active_; }
    bool paused() const { return paused_; }
    bool local() const { return local_; }
    std::int32_t userId() const { return userId_; }
    const std::string& nickname() const { return nickname_; }
    std::uint16_t serverPort() const { return serverPort_; }
    std::uint32_t serverAddress() const { return serverAddress_; }
    Counters counters() const;

    AVVideoPanel& panel() { return panel_; }
    TkivAudioRecv& audio() { return audio_; }
    TkivRecvUDP& transport() { return transport_; }

private:
    void startTransport();

    AVVideoPanel& panel_;
    TkivAudioRecv audio_;
    TkivRecvUDP transport_;
    std::int32_t userId_ = 0;
    std::string nickname_;
    std::int32_t loginKey_ = 0;
    std::uint16_t serverPort_ = 0;
    std::uint32_t serverAddress_ = 0;
    bool local_ = false;
    bool active_ = false;
    bool paused_ = false;
    std::atomic<std::uint64_t> video_{0};
    std::atomic<std::uint64_t> audioPackets_{0};
    std::atomic<std::uint64_t> ignored_{0};
};

// The dotted form of an address in network byte order, as a panel shows it.
std::string dottedAddress(std::uint32_t address);

}  // namespace kiv
