#include "transport/uUdp.h"

#include "transport/qzUdpException.h"

namespace kiv {

TUDP::TUDP() {
    socket_.OnDataReady = [this](TqzUDPSocket&, const UdpSender&) { readOneDatagram(); };
}

TUDP::~TUDP() { socket_.setActive(false); }

void TUDP::setActive(bool active) {
    if (active == socket_.active()) return;
    if (active) socket_.setPort(port_);
    socket_.setActive(active);
}

void TUDP::send(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> bytes) {
    if (!socket_.active()) return;
    try {
        socket_.sendTo(bytes, port, address);
    } catch (const TUDPException&) {
        // Lost like any datagram; the reliable layer resends, media tolerates gaps.
    }
}

void TUDP::doReadPack(std::uint32_t address, std::uint16_t port,
                      std::span<const std::uint8_t> bytes) {
    if (OnReceive) OnReceive(address, port, bytes);
}

void TUDP::readOneDatagram() {
    auto* block = static_cast<std::uint8_t*>(pool_.get(kReceiveBufferBytes));
    if (block == nullptr) return;  // out of memory: the socket drops the unread datagram
    struct ReturnBlock {
        TBlockMemoryMng& pool;
        void* block;
        ~ReturnBlock() { pool.release(block); }
    } returnBlock{pool_, block};

    std::uint16_t port = 0;
    std::uint32_t address = 0;
    const int length = socket_.recvFrom({block, kReceiveBufferBytes}, port, address);
    if (length > 0) doReadPack(address, port, {block, static_cast<std::size_t>(length)});
}

}  // namespace kiv
