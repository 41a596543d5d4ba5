/*
 * Opens the TCP side of a SOCKS5 UDP association and returns the address where the proxy relays
 * datagrams. associate runs the steps in a fixed order: connect, agree on a login method, log in
 * if needed, ask for the relay. The steps share the one descriptor fd_ and use two loops that give
 * a non-blocking socket reads and writes with a time limit. A step that fails goes through fail,
 * which closes the connection before it throws.
 */
#include "transport/Socks5Control.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "foundation/Gbk.h"
#include "transport/Socks5Wire.h"
#include "transport/qzUdpException.h"
#include "transport/texts.h"

namespace kiv {
namespace {

// Waits for `events` on `fd`; 0 when ready, else an errno value.
int waitFor(int fd, short events, int timeoutMs) {
    // A signal restarts the wait with the full time-out. An error or hang-up on the socket also
    // counts as ready, so the caller's next call has to find it.
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready > 0) return 0;
        if (ready == 0) return ETIMEDOUT;
        if (errno != EINTR) return errno;
    }
}

bool isBlank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

sockaddr_in Socks5Control::associate(const Socks5ProxySettings& settings,
                                     std::uint32_t localAddress, std::uint16_t localPort) {
    close();
    timeoutMs_ = settings.timeoutMs;
    connectTo(settings);
    negotiate(settings);
    std::uint32_t proxyAddress = 0;
    ::inet_pton(AF_INET, settings.host.c_str(), &proxyAddress);
    return requestRelay(localAddress, localPort, proxyAddress);
}

void Socks5Control::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

// Callers pass errno as an argument, so it is read before close can overwrite it.
void Socks5Control::fail(std::string_view text, int code) {
    close();
    throw TUDPException(text, code);
}

void Socks5Control::connectTo(const Socks5ProxySettings& settings) {
    sockaddr_in proxy{};
    proxy.sin_family = AF_INET;
    proxy.sin_port = htons(settings.port);
    if (::inet_pton(AF_INET, settings.host.c_str(), &proxy.sin_addr) != 1) {
        fail(transport_text::kProxyConnectFailed, EINVAL);
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) fail(transport_text::kProxyConnectFailed, errno);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&proxy), sizeof proxy) == 0) return;
    if (errno != EINPROGRESS) fail(transport_text::kProxyConnectFailed, errno);
    // A non-blocking connect reports its result later: the socket turns writable on success and on
    // failure alike, and SO_ERROR then tells which. getsockopt puts that result into code itself.
    int code = waitFor(fd_, POLLOUT, timeoutMs_);
    socklen_t length = sizeof code;
    if (code == 0 && ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &code, &length) < 0) code = errno;
    if (code != 0) fail(transport_text::kProxyConnectFailed, code);
}

void Socks5Control::negotiate(const Socks5ProxySettings& settings) {
    const bool withCredentials = !isBlank(settings.user);
    int code = writeAll(socks5MethodOffer(withCredentials));
    std::array<std::uint8_t, 2> reply{};
    if (code == 0) code = readExact(reply);
    if (code != 0) fail(transport_text::kProxyAuthFailed, code);
    const std::uint8_t wanted = withCredentials ? kSocks5MethodUserPassword : kSocks5MethodNone;
    // The code reported here is the method byte, not an errno value: a proxy that accepts none of
    // the offer answers FF, giving 255.
    if (reply[1] != wanted) fail(transport_text::kProxyAuthFailed, reply[1]);
    if (withCredentials) logIn(settings);
}

void Socks5Control::logIn(const Socks5ProxySettings& settings) {
    const std::string user = utf8ToGbk(settings.user);
    const std::string password = utf8ToGbk(settings.password);
    // The limit applies to the GBK bytes: 100 common Chinese characters take 300 bytes in UTF-8
    // but 200 in GBK, so they pass.
    if (user.size() > kSocks5MaxCredentialBytes || password.size() > kSocks5MaxCredentialBytes) {
        fail(transport_text::kProxyAuthFailed, EINVAL);
    }
    int code = writeAll(socks5UserPasswordRequest(user, password));
    std::array<std::uint8_t, 2> reply{};
    if (code == 0) code = readExact(reply);
    if (code != 0) fail(transport_text::kProxyAuthFailed, code);
    if (reply[1] != 0) fail(transport_text::kProxyAuthFailed, reply[1]);
}

sockaddr_in Socks5Control::requestRelay(std::uint32_t localAddress, std::uint16_t localPort,
                                        std::uint32_t proxyAddress) {
    int code = writeAll(socks5UdpAssociateRequest(localAddress, localPort));
    std::array<std::uint8_t, kSocks5ReplyBytes> reply{};
    // The head is read and judged alone because a refusal or another address type may come with a
    // different length; waiting for all 10 bytes could then end in a time-out that hides the
    // reason.
    if (code == 0) code = readExact(std::span(reply).first(kSocks5ReplyHeadBytes));
    if (code == 0) code = socks5ReplyHeadError(reply);
    if (code == 0) code = readExact(std::span(reply).subspan(kSocks5ReplyHeadBytes));
    if (code != 0) fail(transport_text::kProxyNoUdp, code);

    // The head passed its check and all 10 bytes arrived, so the parser returns a value.
    const Socks5Relay named = *parseSocks5AssociateReply(reply);
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    relay.sin_addr.s_addr = named.address;
    relay.sin_port = htons(named.port);
    // RFC 1928: an all-zero relay address means "the address you reached the proxy at".
    if (relay.sin_addr.s_addr == 0) relay.sin_addr.s_addr = proxyAddress;
    return relay;
}

int Socks5Control::writeAll(std::span<const std::uint8_t> bytes) {
    // The time limit covers each wait, not the whole transfer. After a partial send, say 4 of 10
    // bytes, the loop goes on with the other 6.
    while (!bytes.empty()) {
        if (const int code = waitFor(fd_, POLLOUT, timeoutMs_); code != 0) return code;
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return 0;
}

int Socks5Control::readExact(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        if (const int code = waitFor(fd_, POLLIN, timeoutMs_); code != 0) return code;
        const ssize_t got = ::recv(fd_, out.data(), out.size(), 0);
        // Zero bytes means the proxy closed its side; without this case the loop would spin, as a
        // closed connection stays readable.
        if (got == 0) return ECONNRESET;
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return errno;
        }
        out = out.subspan(static_cast<std::size_t>(got));
    }
    return 0;
}

}  // namespace kiv
