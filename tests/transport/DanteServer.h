#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

// Debian's SOCKS server (danted) run as a child process on a free loopback port, with its
// configuration and log in a temporary folder, allowing UDP association from loopback.
class DanteServer {
public:
    static constexpr const char* kBinary = "/usr/sbin/danted";
    static bool installed();

    // `socksMethod` is dante's name of the client authentication: "none" or "username".
    explicit DanteServer(std::string_view socksMethod);
    ~DanteServer();
    DanteServer(const DanteServer&) = delete;
    DanteServer& operator=(const DanteServer&) = delete;

    // Whether the server came up and accepts connections.
    bool ready() const { return ready_; }
    std::uint16_t port() const { return port_; }
    std::string log() const;

private:
    void writeConfig(std::string_view socksMethod) const;
    void start();
    bool waitUntilListening();

    std::string folder_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace kiv
