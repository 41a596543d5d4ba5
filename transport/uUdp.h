#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "transport/qzUdp.h"

namespace kiv {

// A UDP endpoint for the layers above the socket: the reliable layer sits on one. Its socket
// runs in batch mode: each time datagrams arrive, the receive thread reads up to
// TqzUDPSocket::kBatchDatagrams of them (at most 2048 bytes each; longer ones are dropped)
// with one system call and hands the batch to doReadBatch. By default that passes the batch
// to OnReceiveBatch when set, else each datagram of it to doReadPack, whose default calls
// OnReceive. A derived transport overrides either hook.
class TUDP {
public:
    // Both run on the socket's receive thread; the bytes are valid only during the call.
    using ReceiveHandler = std::function<void(std::uint32_t address, std::uint16_t port,
                                              std::span<const std::uint8_t> bytes)>;
    using BatchHandler = std::function<void(std::span<const UdpDatagram> batch)>;

    static constexpr std::uint32_t kReceiveBufferBytes = TqzUDPSocket::kBatchDatagramBytes;

    TUDP();
    virtual ~TUDP();
    TUDP(const TUDP&) = delete;
    TUDP& operator=(const TUDP&) = delete;

    // Set while inactive.
    ReceiveHandler OnReceive;
    BatchHandler OnReceiveBatch;

    // The local port to bind at the next activation; 0 lets the system choose.
    std::uint16_t port() const { return port_; }
    void setPort(std::uint16_t port) { port_ = port; }
    // The port the socket bound at its last activation; 0 before the first.
    std::uint16_t boundPort() const { return socket_.port(); }

    bool active() const { return socket_.active(); }
    // Errors of the socket's activation propagate: TUDPException, or whatever the proxy
    // set-up raises.
    virtual void setActive(bool active);

    // Sends one datagram, or a batch with as few system calls as the socket can, if active;
    // send errors, a refused address and proxy failures are swallowed, since every owner
    // recovers from loss on its own. sendBatch returns how many datagrams it took from the
    // front: fewer than all only when the socket's send buffer was full (none when inactive).
    void send(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> bytes);
    std::size_t sendBatch(std::span<const UdpDatagram> datagrams);

    // Proxy and buffer settings of the socket. Buffer sizes apply at once; the rest at the
    // next activation.
    TqzUDPSocket& socket() { return socket_; }

protected:
    // The batch hook; see the class comment for the defaults. An exception of doReadPack
    // drops only its own datagram; the first one travels on to the socket's receive loop once
    // the batch is done, where it is counted.
    virtual void doReadBatch(std::span<const UdpDatagram> batch);
    virtual void doReadPack(std::uint32_t address, std::uint16_t port,
                            std::span<const std::uint8_t> bytes);

private:
    std::uint16_t port_ = 0;
    TqzUDPSocket socket_;
};

}  // namespace kiv
