#pragma once

#include <cstdint>
#include <random>

namespace kiv {

// The waits between reconnection attempts: 1, 2, 4, ... seconds up to 30, each shortened by
// a random part of up to a fifth, so that the clients of a restarted server do not all come
// back in the same moment.
class ReconnectBackoff {
public:
    static constexpr std::uint32_t kFirstMs = 1000;
    static constexpr std::uint32_t kLongestMs = 30000;

    explicit ReconnectBackoff(std::uint32_t seed) : random_(seed) {}

    // The wait before the next attempt.
    std::uint32_t next();
    // After a success: the next wait is the first again.
    void reset() { step_ = 0; }
    int attempts() const { return step_; }

private:
    std::minstd_rand random_;
    int step_ = 0;
};

}  // namespace kiv
