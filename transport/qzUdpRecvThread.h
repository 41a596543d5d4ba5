#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace kiv {

// The receive thread of one UDP socket: waits with poll on the socket and on a wake-up eventfd,
// calls `dataReady` once each time the socket is readable and `timeout` when a wait of
// `waitTimeoutMs` (negative: forever) passes without a datagram. No exception of either
// handler leaves the thread; they are counted.
class TqzUDPRecvThread {
public:
    struct Handlers {
        std::function<void()> dataReady;
        std::function<void()> timeout;
    };

    // Switches the socket to non-blocking reads and creates the wake-up event; throws
    // TUDPException on failure. The thread starts with start().
    TqzUDPRecvThread(int socketFd, const std::atomic<int>& waitTimeoutMs, Handlers handlers);
    ~TqzUDPRecvThread();
    TqzUDPRecvThread(const TqzUDPRecvThread&) = delete;
    TqzUDPRecvThread& operator=(const TqzUDPRecvThread&) = delete;

    void start();
    // Interrupts the wait at once and joins. Must not be called on this thread itself.
    void stop();
    bool isCurrentThread() const { return runningOn_.load() == std::this_thread::get_id(); }
    std::uint64_t handlerFailures() const { return handlerFailures_; }

private:
    void run();
    void call(const std::function<void()>& handler);

    int socketFd_;
    int wakeFd_ = -1;
    const std::atomic<int>& waitTimeoutMs_;
    Handlers handlers_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> handlerFailures_{0};
    // Set by the thread itself: thread_ is still being assigned when the thread starts.
    std::atomic<std::thread::id> runningOn_{};
    std::thread thread_;
};

}  // namespace kiv
