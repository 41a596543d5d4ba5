#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kiv {

struct Socks5ProxySettings {
    std::string host;  // dotted IPv4 address
    std::uint16_t port = 0;
    std::string user;  // UTF-8; sent as GBK
    std::string password;
    int timeoutMs = 10000;  // for each connect, write and read of the handshake
};

// The TCP control connection of a SOCKS5 UDP association (RFC 1928, user/password after
// RFC 1929). The proxy keeps the association only while this connection stays open.
class Socks5Control {
public:
    Socks5Control() = default;
    ~Socks5Control() { close(); }
    Socks5Control(const Socks5Control&) = delete;
    Socks5Control& operator=(const Socks5Control&) = delete;

    // Connects, negotiates and asks for a UDP association for the socket bound at
    // (localAddress, localPort); returns the proxy's UDP relay. Throws TUDPException with the
    // failing step's text and leaves the connection closed.
    sockaddr_in associate(const Socks5ProxySettings& settings, std::uint32_t localAddress,
                          std::uint16_t localPort);
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    void connectTo(const Socks5ProxySettings& settings);
    void negotiate(const Socks5ProxySettings& settings);
    void logIn(const Socks5ProxySettings& settings);
    sockaddr_in requestRelay(std::uint32_t localAddress, std::uint16_t localPort,
                             std::uint32_t proxyAddress);
    // Both return 0 or an errno value; a time-out is ETIMEDOUT, a closed peer ECONNRESET.
    int writeAll(std::span<const std::uint8_t> bytes);
    int readExact(std::span<std::uint8_t> out);
    [[noreturn]] void fail(std::string_view text, int code);

    int fd_ = -1;
    int timeoutMs_ = 0;
};

}  // namespace kiv
