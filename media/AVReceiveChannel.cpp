/*
 * Ties one member's transport, audio receiver and video panel together. Payloads come in through
 * the transport callback and are passed by channel number to the panel or the audio receiver, each
 * outcome being counted. Starting brings up the consumers before the transport, and stopping takes
 * the transport down before them, so payloads do not meet a half-started or stopped consumer. The
 * stored address, port and login key let a paused channel register again without its caller.
 */
#include "media/AVReceiveChannel.h"

#include <arpa/inet.h>

#include <array>

namespace kiv {

std::string dottedAddress(std::uint32_t address) {
    std::array<char, INET_ADDRSTRLEN> text{};
    in_addr in{};
    in.s_addr = address;
    if (inet_ntop(AF_INET, &in, text.data(), text.size()) == nullptr) return {};
    return text.data();
}

AVReceiveChannel::AVReceiveChannel(EventLoop& loop, AVVideoPanel& panel, std::string scrambleKey,
                                   TkivAudioRecv::SourceFactory sources)
    : panel_(panel), audio_(loop, std::move(sources)), transport_(loop, std::move(scrambleKey)) {
    audio_.OnVolumeChange = [this](TkivAudioRecv&, int volume) { panel_.setPanelVolume(volume); };
    transport_.OnAVPack = [this](TkivRecvUDP&, std::uint8_t channel,
                                 std::span<const std::uint8_t> payload) {
        route(channel, payload);
    };
}

// The panel is borrowed and is not stopped here; the callbacks hold this object, so the transport
// has to end first.
AVReceiveChannel::~AVReceiveChannel() {
    transport_.stop();
    audio_.stop();
}

void AVReceiveChannel::init(const std::string& resourcePath, InMicType micType) {
    panel_.initPanel(resourcePath, micType);
}

void AVReceiveChannel::route(std::uint8_t channel, std::span<const std::uint8_t> payload) {
    // Nothing may leave the receive thread: a payload that cannot be taken is only counted.
    try {
        if (channel == kVideoChannel) {
            // Counted after the call returns, so a fragment that throws adds to the ignored count
            // and not to the video count.
            panel_.fragmentIn(payload);
            ++video_;
        } else if (channel == kAudioChannel) {
            audio_.packetIn(payload);
            ++audioPackets_;
        } else {
            ++ignored_;
        }
    } catch (...) {
        ++ignored_;
    }
}

void AVReceiveChannel::start(std::int32_t userId, std::string nickname, std::int32_t loginKey,
                             std::uint16_t serverPort, std::uint32_t serverAddress,
                             VideoRecvPanel::Rights rights, bool local) {
    // A running channel is stopped before the new values are stored, because stop clears the port
    // and the address.
    if (active_) stop();
    userId_ = userId;
    nickname_ = std::move(nickname);
    loginKey_ = loginKey;
    serverPort_ = serverPort;
    serverAddress_ = serverAddress;
    local_ = local;
    paused_ = false;
    panel_.startPanel(UserId{userId}, nickname_, serverPort, dottedAddress(serverAddress), rights,
                      local);
    audio_.start(userId, nickname_, serverPort, serverAddress, local);
    if (!local) startTransport();
    active_ = true;
}

void AVReceiveChannel::startTransport() {
    transport_.start(userId_, nickname_, loginKey_, true, true, serverPort_, serverAddress_, false);
}

void AVReceiveChannel::stop() {
    // The cleared port also keeps a later resumeAll from registering again.
    serverPort_ = 0;
    serverAddress_ = 0;
    active_ = false;
    paused_ = false;
    transport_.stop();
    audio_.stop();
    panel_.stopPanel();
}

// Unlike stop, this keeps the port, the address and the active flag, which resumeAll builds on.
void AVReceiveChannel::pauseAll() {
    paused_ = true;
    panel_.pausePanel();
    audio_.mute();
    transport_.stop();
}

void AVReceiveChannel::resumeAll() {
    paused_ = false;
    panel_.resumePanel();
    audio_.unmute();
    if (serverPort_ != 0 && !local_) startTransport();
}

void AVReceiveChannel::pauseVideo() {
    panel_.pausePanel();
}

void AVReceiveChannel::resumeVideo() {
    panel_.resumePanel();
}

void AVReceiveChannel::mute() {
    audio_.mute();
}

void AVReceiveChannel::unmute() {
    audio_.unmute();
}

void AVReceiveChannel::release() {
    panel_.releasePanel();
}

// The three values are loaded one after another, so they may not belong to the same instant while
// payloads arrive. They run on across restarts.
AVReceiveChannel::Counters AVReceiveChannel::counters() const {
    return {video_.load(), audioPackets_.load(), ignored_.load()};
}

}  // namespace kiv
