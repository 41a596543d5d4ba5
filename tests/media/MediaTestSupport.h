#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "foundation/ManualEventLoop.h"
#include "tests/fakes/LoopbackUdp.h"

namespace kiv {

// Copies what an endpoint hands up on its receive thread, for the test thread to wait on.
// Declare it before the endpoint, so that the endpoint's thread is gone before the inbox.
class MediaInbox {
public:
    void add(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> bytes) {
        const std::lock_guard lock(mutex_);
        datagrams_.push_back({{bytes.begin(), bytes.end()}, address, port});
        arrived_.notify_all();
    }

    // The next datagram; nothing when none comes within a generous hang guard.
    std::optional<Datagram> next(std::chrono::milliseconds patience = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, patience, [&] { return !datagrams_.empty(); }))
            return std::nullopt;
        Datagram d = std::move(datagrams_.front());
        datagrams_.pop_front();
        return d;
    }

    std::size_t waiting() {
        const std::lock_guard lock(mutex_);
        return datagrams_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Datagram> datagrams_;  // guarded by mutex_
};

// Runs the loop's posted tasks until `done` holds: answers reach the clients from their
// receive threads.
template <class Predicate>
bool settle(ManualEventLoop& loop, Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (true) {
        loop.runPending();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
}

}  // namespace kiv
