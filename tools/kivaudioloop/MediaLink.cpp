/*
 * Every datagram reaches one handler, which tries the packet kinds in turn and forwards it,
 * answers it or records its sender. Media flows from the registered publisher to the subscribers,
 * and resend requests flow back. A publish request has to come before any media, because data
 * packets from another sender are dropped. The peers are shared state, read and changed under one
 * mutex.
 */
#include "tools/kivaudioloop/MediaLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <algorithm>

#include "protocol/MediaMessages.h"

namespace kiv {

// The handler is installed before the socket goes active, so no datagram can find it unset. Port 0
// lets the system choose a free port.
MediaLink::MediaLink() {
    udp_.OnReceive = [this](std::uint32_t address, std::uint16_t port,
                            std::span<const std::uint8_t> bytes) {
        onDatagram(address, port, bytes);
    };
    udp_.setPort(0);
    udp_.setActive(true);
}

MediaLink::~MediaLink() {
    udp_.setActive(false);
}

void MediaLink::onDatagram(std::uint32_t address, std::uint16_t port,
                           std::span<const std::uint8_t> bytes) {
    const Peer from{address, port, 0};
    if (const auto packet = readMediaDataPacket(bytes)) {
        // Recipients are copied under the lock and served after it is released, so no send holds
        // up the mutex.
        std::vector<Peer> to;
        {
            std::lock_guard lock(mutex_);
            if (!(from == publisher_) || !isMediaChannel(packet->channel)) return;
            // Channels count from 1: channel 3 tests bit 2, so a mask of 4 matches.
            for (const Peer& s : subscribers_)
                if (s.channelMask & (1u << (packet->channel - 1))) to.push_back(s);
        }
        for (const Peer& s : to) udp_.send(s.address, s.port, bytes);
        forwarded_ += to.size();
        return;
    }
    if (readResendRequest(bytes)) {
        Peer publisher;
        {
            std::lock_guard lock(mutex_);
            publisher = publisher_;
        }
        if (publisher.port != 0) udp_.send(publisher.address, publisher.port, bytes);
        return;
    }
    if (const auto request = readPublishRequest(bytes)) {
        {
            std::lock_guard lock(mutex_);
            publisher_ = from;
        }
        udp_.send(address, port, buildPublishAnswer({0, request->userId}));
        return;
    }
    if (readReceiveRequest(bytes)) {
        ReceiveAnswer answer;
        answer.relayAddress = htonl(INADDR_LOOPBACK);
        answer.relayPort = udp_.boundPort();
        answer.relayText = "direct link";
        udp_.send(address, port, buildReceiveAnswer(answer));
        return;
    }
    if (const auto subscription = readSubscribeRequest(bytes)) {
        std::lock_guard lock(mutex_);
        Peer subscriber{address, port, subscription->channelMask};
        // Peers compare by address and port, so a repeated subscription replaces the mask instead
        // of doubling every packet.
        const auto known = std::find(subscribers_.begin(), subscribers_.end(), subscriber);
        if (known != subscribers_.end())
            known->channelMask = subscriber.channelMask;
        else
            subscribers_.push_back(subscriber);
        return;
    }
    if (readUnsubscribeRequest(bytes)) {
        std::lock_guard lock(mutex_);
        std::erase(subscribers_, from);
    }
}

}  // namespace kiv
