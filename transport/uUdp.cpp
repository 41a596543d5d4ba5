/*
 * Passes datagrams between one socket and the layer above, treating send errors as ordinary loss.
 * Arriving batches go from the socket's callback through doReadBatch to the batch handler or, one
 * datagram at a time, to doReadPack. Sends do nothing while the socket is inactive.
 */
#include "transport/uUdp.h"

#include <exception>

namespace kiv {

TUDP::TUDP() {
    socket_.OnBatchReady = [this](TqzUDPSocket&, std::span<const UdpDatagram> batch) {
        doReadBatch(batch);
    };
}

TUDP::~TUDP() {
    socket_.setActive(false);
}

void TUDP::setActive(bool active) {
    if (active == socket_.active()) return;
    // Reapplied at each activation, so a port_ of 0 asks the system to choose again.
    if (active) socket_.setPort(port_);
    socket_.setActive(active);
}

void TUDP::send(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> bytes) {
    if (!socket_.active()) return;
    try {
        socket_.sendTo(bytes, port, address);
    } catch (const std::exception&) {
        // Lost like any datagram; the reliable layer resends, media tolerates gaps.
    }
}

std::size_t TUDP::sendBatch(std::span<const UdpDatagram> datagrams) {
    if (!socket_.active()) return 0;
    try {
        return socket_.sendBatch(datagrams);
    } catch (const std::exception&) {
        // Claiming all 5 of 5 leaves the caller nothing to retry, unlike a short count.
        return datagrams.size();  // as for send: what did not go out counts as lost
    }
}

void TUDP::doReadBatch(std::span<const UdpDatagram> batch) {
    if (OnReceiveBatch) {
        OnReceiveBatch(batch);
        return;
    }
    std::exception_ptr firstFailure;
    for (const UdpDatagram& datagram : batch) {
        try {
            doReadPack(datagram.address, datagram.port, datagram.bytes);
        } catch (...) {
            // If datagrams 2 and 4 throw, the rest still arrive and only 2's exception is
            // rethrown.
            if (!firstFailure) firstFailure = std::current_exception();
        }
    }
    if (firstFailure) std::rethrow_exception(firstFailure);
}

void TUDP::doReadPack(std::uint32_t address, std::uint16_t port,
                      std::span<const std::uint8_t> bytes) {
    if (OnReceive) OnReceive(address, port, bytes);
}

}  // namespace kiv
