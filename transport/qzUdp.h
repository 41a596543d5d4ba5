#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "transport/Socks5Control.h"
#include "transport/Socks5Wire.h"
#include "transport/qzUdpRecvThread.h"

namespace kiv {

enum class UdpErrorKind { Opening = 0, Sending = 1, Receiving = 2 };

// Source of the datagram read last.
struct UdpSender {
    std::uint32_t address = 0;  // IPv4, network order as it sits in memory
    std::uint32_t port = 0;     // host order
};

// A datagram of a batch, received or to send: the peer's address (network order as it sits
// in memory) and port (host order), and the bytes.
struct UdpDatagram {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    std::span<const std::uint8_t> bytes;
};

// One IPv4 UDP socket with a receive thread of its own, optionally relayed through a SOCKS5
// proxy (UDP ASSOCIATE). The owner configures it and switches it on and off on one thread;
// the handlers run on the receive thread, except OnError for opening and sending, which runs
// on the caller's. Handlers are set while the socket is inactive.
class TqzUDPSocket {
public:
    // `code` is the errno value; setting it to 0 suppresses the exception that would follow.
    using ErrorHandler = std::function<void(TqzUDPSocket& sender, UdpErrorKind kind, int& code)>;
    // Called once per received datagram; the handler reads it with recvFrom. A datagram the
    // handler leaves unread is dropped.
    using DataReadyHandler = std::function<void(TqzUDPSocket& sender, const UdpSender& lastSender)>;
    using TimeoutHandler = std::function<void(TqzUDPSocket& sender)>;
    // Called with what one read took off the socket; the bytes are valid only during the call.
    using BatchReadyHandler =
        std::function<void(TqzUDPSocket& sender, std::span<const UdpDatagram> batch)>;

    static constexpr int kDefaultBufferBytes = 8192;
    static constexpr int kWaitForever = -1;
    // Per read in batch mode: datagrams, and bytes of each (a longer one is dropped).
    static constexpr std::size_t kBatchDatagrams = 64;
    static constexpr std::size_t kBatchDatagramBytes = 2048;

    TqzUDPSocket();
    ~TqzUDPSocket();
    TqzUDPSocket(const TqzUDPSocket&) = delete;
    TqzUDPSocket& operator=(const TqzUDPSocket&) = delete;

    ErrorHandler OnError;
    DataReadyHandler OnDataReady;
    TimeoutHandler OnTimeout;
    // When set, OnDataReady is not called: each time the socket is readable, the receive
    // thread drains it itself, up to kBatchDatagrams datagrams per system call, and hands
    // every batch over in one call.
    BatchReadyHandler OnBatchReady;

    bool active() const { return active_; }
    // Binds (and associates through the proxy) and starts the receive thread, or stops the
    // thread and closes everything. Setting the current value does nothing. Throws
    // TUDPException when activation fails; the socket then stays inactive. Not allowed from
    // inside a handler.
    void setActive(bool active);

    // Local port; 0 lets the system choose, and after activation it holds the bound port.
    std::uint16_t port() const { return port_; }
    void setPort(std::uint16_t port) { port_ = port; }
    // Local IPv4 address to bind, in socket byte order; 0 (the default) binds every interface.
    std::uint32_t localAddress() const { return localAddress_; }
    void setLocalAddress(std::uint32_t address) { localAddress_ = address; }
    bool broadcast() const { return broadcast_; }
    void setBroadcast(bool broadcast) { broadcast_ = broadcast; }
    int sendBufferSize() const { return sendBufferSize_; }
    // Applied at once when active, else at the next activation.
    void setSendBufferSize(int bytes);
    int receiveBufferSize() const { return receiveBufferSize_; }
    void setReceiveBufferSize(int bytes);
    int waitTimeoutMs() const { return waitTimeoutMs_; }
    // Negative waits forever; takes effect from the receive thread's next wait.
    void setWaitTimeoutMs(int timeoutMs) { waitTimeoutMs_ = timeoutMs; }

    bool proxyEnabled() const { return proxyEnabled_; }
    void setProxyEnabled(bool enabled) { proxyEnabled_ = enabled; }
    const std::string& proxyHost() const { return proxy_.host; }
    void setProxyHost(std::string host) { proxy_.host = std::move(host); }
    std::uint16_t proxyPort() const { return proxy_.port; }
    void setProxyPort(std::uint16_t port) { proxy_.port = port; }
    const std::string& proxyUser() const { return proxy_.user; }
    void setProxyUser(std::string user) { proxy_.user = std::move(user); }
    const std::string& proxyPassword() const { return proxy_.password; }
    void setProxyPassword(std::string password) { proxy_.password = std::move(password); }
    int proxyTimeoutMs() const { return proxy_.timeoutMs; }
    void setProxyTimeoutMs(int timeoutMs) { proxy_.timeoutMs = timeoutMs; }

    // Sends one datagram; false (after OnError, unless the send would block) when it was not
    // sent. Throws TUDPException for the address 0xFFFFFFFF and, through a proxy, on any
    // failure; a relayed payload is at most kSocks5MaxRelayedPayloadBytes long.
    bool sendTo(std::span<const std::uint8_t> bytes, std::uint16_t port, std::uint32_t address);
    // Sends the datagrams in order with as few system calls as it can (one per
    // kBatchDatagrams when direct) and returns how many it took from the front: sent, or failed
    // and reported like sendTo's, or (to 0xFFFFFFFF) skipped. It stops early only when the
    // socket's send buffer is full, so that the caller can try the rest again later. Throws
    // only through a proxy.
    std::size_t sendBatch(std::span<const UdpDatagram> datagrams);

    // Reads one datagram into `buffer`; for the data-ready handler. Returns its length and
    // source, or 0 when there was nothing to deliver (would block, an echoed reset, a relayed
    // datagram with a bad header or not from the relay). A datagram longer than `buffer` is
    // consumed and reported as a receive error.
    int recvFrom(std::span<std::uint8_t> buffer, std::uint16_t& port, std::uint32_t& address);

    // Read on the receive thread.
    const UdpSender& lastSender() const { return lastSender_; }
    // Exceptions that left a handler on the receive thread, over the socket's lifetime.
    std::uint64_t handlerFailures() const;
    // Datagrams not delivered: unread by the handler, malformed or foreign relayed ones.
    std::uint64_t droppedDatagrams() const { return droppedDatagrams_; }

private:
    void activate();
    void deactivate();
    int openSocket();
    void openRelay();
    void startThread();
    void closeSocket();
    void applyBufferSize(int option, int bytes, std::string_view failureText);
    void onReadable();
    void drainBatches();
    std::size_t readDirectBatch();
    std::size_t readRelayedBatch();
    void onTimeout();
    void dropIfUnread(std::uint64_t readsBefore);
    bool sendDirect(std::span<const std::uint8_t> bytes, std::uint16_t port, std::uint32_t address);
    bool sendRelayed(std::span<const std::uint8_t> bytes, std::uint16_t port,
                     std::uint32_t address);
    int recvDirect(std::span<std::uint8_t> buffer, std::uint16_t& port, std::uint32_t& address);
    int recvRelayed(std::span<std::uint8_t> buffer, std::uint16_t& port, std::uint32_t& address);
    int receiveFailed(int code);
    int countDropped();

    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::uint32_t localAddress_ = 0;
    int sendBufferSize_ = kDefaultBufferBytes;
    int receiveBufferSize_ = kDefaultBufferBytes;
    UdpSender lastSender_;
    std::atomic<int> waitTimeoutMs_{kWaitForever};
    bool active_ = false;
    bool broadcast_ = false;
    bool proxyEnabled_ = false;
    Socks5ProxySettings proxy_;
    Socks5Control proxyControl_;
    bool relayed_ = false;  // fixed while active: proxyEnabled_ at activation
    sockaddr_in relay_{};
    std::unique_ptr<TqzUDPRecvThread> thread_;
    std::uint64_t pastHandlerFailures_ = 0;  // of threads already stopped
    std::atomic<std::uint64_t> droppedDatagrams_{0};
    std::uint64_t reads_ = 0;                                          // receive thread only
    std::array<std::uint8_t, kSocks5RelayBufferBytes> relayBuffer_{};  // receive thread only
    struct BatchBuffers;
    std::unique_ptr<BatchBuffers> batch_;  // receive thread only, while active in batch mode
};

}  // namespace kiv
