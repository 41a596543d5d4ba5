/*
 * Wraps the two media clients in restartable components, one for publishing and one for receiving
 * a member's stream. A start discards the previous client and builds a new one, so no registration
 * state carries over. The publishing side shares its client pointer with sending threads through a
 * mutex, while the receiving side relies on disconnect joining the threads that call back.
 */
#include "media/kivMediaUdp.h"

#include <utility>

namespace kiv {

TkivSendUDP::TkivSendUDP(EventLoop& loop, std::string scrambleKey)
    : loop_(loop), scrambleKey_(std::move(scrambleKey)) {}

TkivSendUDP::~TkivSendUDP() {
    stop();
}

void TkivSendUDP::start(std::int32_t userId, std::string nickname, std::int32_t loginKey,
                        std::uint16_t serverPort, std::uint32_t serverAddress) {
    stop();
    userId_ = userId;
    nickname_ = std::move(nickname);
    serverAddress_ = serverAddress;
    serverPort_ = serverPort;
    auto client = std::make_unique<TSendClient>(loop_, userId, loginKey, scrambleKey_);
    client->connect(serverAddress, serverPort);
    // The client is published only after connect has run, so a concurrent send finds either no
    // client or one with its server address set.
    const std::lock_guard lock(mutex_);
    client_ = std::move(client);
}

// Takes the client out under the lock but disconnects and destroys it after the release, so
// senders do not wait for the join and get false meanwhile.
void TkivSendUDP::stop() {
    std::unique_ptr<TSendClient> client;
    {
        const std::lock_guard lock(mutex_);
        client = std::move(client_);
    }
    if (client && client->connected()) client->disconnect();
}

bool TkivSendUDP::send(std::uint8_t channel, std::span<const std::uint8_t> payload) {
    const std::lock_guard lock(mutex_);
    return client_ && client_->connected() && client_->sendData(channel, payload);
}

MediaClientState TkivSendUDP::state() const {
    const std::lock_guard lock(mutex_);
    return client_ ? client_->state() : MediaClientState::Idle;
}

std::uint16_t TkivSendUDP::localPort() const {
    const std::lock_guard lock(mutex_);
    return client_ ? client_->localPort() : 0;
}

TkivRecvUDP::TkivRecvUDP(EventLoop& loop, std::string scrambleKey)
    : loop_(loop), scrambleKey_(std::move(scrambleKey)) {}

TkivRecvUDP::~TkivRecvUDP() {
    stop();
}

void TkivRecvUDP::start(std::int32_t memberId, std::string nickname, std::int32_t loginKey,
                        bool receiveAudio, bool receiveVideo, std::uint16_t serverPort,
                        std::uint32_t serverAddress, bool local) {
    stop();
    memberId_ = memberId;
    nickname_ = std::move(nickname);
    serverAddress_ = serverAddress;
    serverPort_ = serverPort;
    local_ = local;
    client_ = std::make_unique<TRecvClient>(loop_, memberId, loginKey, scrambleKey_);
    client_->OnData = [this](TRecvClient&, std::uint8_t channel,
                             std::span<const std::uint8_t> payload) {
        if (running_ && !local_ && OnAVPack) OnAVPack(*this, channel, payload);
    };
    // Before connect this only fills the mask, which goes out with the first subscription; a local
    // member still registers, but with mask 0.
    if (receiveVideo && !local) client_->setChannel(kVideoChannel, true);
    if (receiveAudio && !local) client_->setChannel(kAudioChannel, true);
    // Set before connect, because payloads arriving while it is false are dropped.
    running_ = true;
    client_->connect(serverAddress, serverPort);
}

void TkivRecvUDP::stop() {
    running_ = false;
    if (!client_) return;
    // Joins the client's receive threads: nothing of it runs once this returns.
    client_->disconnect();
    client_.reset();
}

}  // namespace kiv
