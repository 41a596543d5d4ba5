#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "foundation/uBlockMemoryMng.h"
#include "transport/qzUdp.h"

namespace kiv {

// The one object through which the client sends and receives UDP datagrams: a socket whose
// every datagram is read into a pooled 2048-byte buffer and handed to doReadPack. The media
// transport derives from it and overrides the hook.
class TUDP {
public:
    // Runs on the socket's receive thread; the bytes are valid only during the call.
    using ReceiveHandler = std::function<void(std::uint32_t address, std::uint16_t port,
                                              std::span<const std::uint8_t> bytes)>;

    static constexpr std::uint32_t kReceiveBufferBytes = 2048;

    TUDP();
    virtual ~TUDP();
    TUDP(const TUDP&) = delete;
    TUDP& operator=(const TUDP&) = delete;

    // Set while inactive.
    ReceiveHandler OnReceive;

    // The local port to bind at the next activation; 0 lets the system choose.
    std::uint16_t port() const { return port_; }
    void setPort(std::uint16_t port) { port_ = port; }
    // The port the socket is bound to while active.
    std::uint16_t boundPort() const { return socket_.port(); }

    bool active() const { return socket_.active(); }
    // Activation errors of the socket propagate (TUDPException).
    virtual void setActive(bool active);

    // Sends one datagram if active; send errors are swallowed, since every owner recovers
    // from loss on its own.
    void send(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> bytes);

    // Proxy and buffer settings of the socket, for the owner to configure before activation.
    TqzUDPSocket& socket() { return socket_; }

protected:
    // The receive hook; the base version calls OnReceive.
    virtual void doReadPack(std::uint32_t address, std::uint16_t port,
                            std::span<const std::uint8_t> bytes);

private:
    void readOneDatagram();

    TBlockMemoryMng pool_{kReceiveBufferBytes};
    std::uint16_t port_ = 0;
    TqzUDPSocket socket_;
};

}  // namespace kiv
