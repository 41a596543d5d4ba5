#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kiv::testing {

// How the relay mistreats datagrams, in percent per datagram and direction.
struct LossProfile {
    int dropPercent = 0;
    int duplicatePercent = 0;
    // Held back and sent after the next datagram of the same direction, or after
    // LossyRelay::kHoldLimitMs when none comes.
    int reorderPercent = 0;
    // The schedule drops the same bytes at most this often (0: no limit), so that loss a
    // transport's resends can overcome stays that kind of loss however long the run.
    int maxDropsOfOneDatagram = 0;
    // Each datagram that passes waits a random 0 to 2 x jitterMs (so jitterMs either side of
    // the mean), which also reorders datagrams closer together than that.
    int jitterMs = 0;
};

// A UDP relay on loopback between one client and one server that drops, duplicates and
// reorders datagrams by a seeded schedule, so a transport can be tested under loss and the
// same seed replays the same mistreatment. Clients send to port(); the relay forwards to the
// server and sends the server's answers back to the client that spoke last.
class LossyRelay {
public:
    static constexpr int kHoldLimitMs = 20;

    LossyRelay(std::uint16_t serverPort, LossProfile profile, std::uint32_t seed);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    std::uint16_t port() const { return clientSidePort_; }

    // Drops the next `count` datagrams that pass in either direction, whatever the profile says.
    void dropNext(int count) { forcedDrops_ += count; }
    // While on, every datagram in either direction is dropped: the link is cut, not lossy.
    void setBlackout(bool on) { blackout_ = on; }

    std::uint64_t forwarded() const { return forwarded_; }
    std::uint64_t dropped() const { return dropped_; }
    // Datagrams read from the client side.
    std::uint64_t fromClient() const { return fromClient_; }

private:
    struct Direction {
        int from;
        int to;
        std::optional<std::vector<std::uint8_t>> held;
    };

    void run();
    void relayOne(Direction& direction, bool towardsServer);
    void releaseHeld(Direction& direction, bool towardsServer);
    void sendTo(int fd, const std::vector<std::uint8_t>& bytes, bool towardsServer);
    // Sends now, or after the jitter's wait.
    void pass(int fd, std::vector<std::uint8_t> bytes, bool towardsServer);
    void sendDue();
    int msUntilNextDue() const;

    struct Delayed {
        int fd;
        std::vector<std::uint8_t> bytes;
        bool towardsServer;
    };

    int clientSideFd_ = -1;
    int serverSideFd_ = -1;
    int stopFd_ = -1;
    std::uint16_t clientSidePort_ = 0;
    std::uint16_t serverPort_;
    LossProfile profile_;
    std::mt19937 random_;
    std::uint32_t clientAddress_ = 0;  // owned by the relay thread once it runs
    std::uint16_t clientPort_ = 0;
    std::atomic<int> forcedDrops_{0};
    std::atomic<bool> blackout_{false};
    std::atomic<std::uint64_t> forwarded_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> fromClient_{0};
    std::map<std::vector<std::uint8_t>, int> dropsOf_;                       // relay thread only
    std::multimap<std::chrono::steady_clock::time_point, Delayed> delayed_;  // relay thread only
    std::thread thread_;
};

}  // namespace kiv::testing
