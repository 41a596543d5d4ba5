#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kiv {

// A scripted SOCKS5 control server on 127.0.0.1 for one client: each step reads an exact
// number of bytes, answers with fixed bytes and may hang up. It records every byte the client
// sends and notices when the connection closes.
class FakeSocks5Proxy {
public:
    struct Step {
        std::size_t readBytes = 0;
        std::vector<std::uint8_t> reply;
        bool hangUp = false;
    };

    explicit FakeSocks5Proxy(std::vector<Step> script);
    ~FakeSocks5Proxy();
    FakeSocks5Proxy(const FakeSocks5Proxy&) = delete;
    FakeSocks5Proxy& operator=(const FakeSocks5Proxy&) = delete;

    std::uint16_t port() const { return port_; }
    std::vector<std::uint8_t> received() const;
    bool connectionClosed() const;
    // Waits (within a generous hang guard) for either side to close the connection.
    bool waitForConnectionClose();

    // A UDP ASSOCIATE reply: 05, `code`, 00, 01, 127.0.0.1, `relayPort`.
    static std::vector<std::uint8_t> associateReply(std::uint8_t code, std::uint16_t relayPort);

private:
    void serve();
    void serveClient(int fd);
    bool readInto(int fd, std::size_t count);
    void markClosed();

    int listenFd_ = -1;
    std::atomic<int> clientFd_{-1};
    std::uint16_t port_ = 0;
    std::vector<Step> script_;
    mutable std::mutex mutex_;
    std::condition_variable closedChanged_;
    std::vector<std::uint8_t> received_;  // guarded by mutex_
    bool closed_ = false;                 // guarded by mutex_
    std::thread thread_;
};

}  // namespace kiv
