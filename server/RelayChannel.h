#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/Tick.h"

namespace kiv {

// One channel of one publisher as the relay holds it: a ring of the last packets (whole
// datagrams, header included) to answer receivers' resend requests, and a table of the
// numbers missing from the publisher's stream, to ask the publisher for them at most twice,
// 500 ms apart. The same rules as a media endpoint's receive side: a jump of more than 300
// either way restarts the stream. Memory is taken once, when the channel is made.
class RelayChannel {
public:
    static constexpr std::size_t kSlots = 200;
    static constexpr std::size_t kSlotBytes = 2048;
    static constexpr std::size_t kLossEntries = 1000;
    static constexpr std::uint32_t kJumpLimit = 300;
    static constexpr int kMaxRequests = 2;
    static constexpr std::uint32_t kRequestGapMs = 500;

    enum class Arrival { New, Duplicate, TooLong };

    RelayChannel();

    // Takes a packet in; New when it is not in the ring yet (and is then stored when it is
    // not older than what its slot holds), Duplicate when the ring already has it.
    Arrival accept(std::uint32_t sequence, std::span<const std::uint8_t> datagram, Tick now);
    // The stored datagram with that number; empty when the ring no longer holds it.
    std::span<const std::uint8_t> stored(std::uint32_t sequence) const;

    // Calls ask(sequence) for each missing number whose request is due, counting it; an
    // entry asked for twice is given up. `allow()` is asked before each request and may
    // refuse it (the entry then waits for the next round).
    template <class Allow, class Ask>
    void dueRequests(Tick now, Allow&& allow, Ask&& ask);

    // The next packet starts the stream afresh, whatever its number (a new registration).
    void forget() { started_ = false; }

    std::size_t openLosses() const { return open_; }
    std::uint32_t highest() const { return highest_; }
    Tick lastHeard() const { return lastHeard_; }

private:
    struct Loss {
        std::uint32_t sequence = 0;
        bool open = false;
        int requests = 0;
        Tick lastAsked = 0;
    };

    void restart(std::uint32_t sequence);
    void openLoss(std::uint32_t sequence);
    void store(std::uint32_t sequence, std::span<const std::uint8_t> datagram);

    std::vector<std::uint8_t> ring_;
    std::array<std::uint32_t, kSlots> sequences_{};
    std::array<std::uint16_t, kSlots> lengths_{};  // 0: the slot is empty
    std::vector<Loss> losses_;
    std::size_t open_ = 0;
    std::uint32_t highest_ = 0;
    bool started_ = false;
    Tick lastHeard_ = 0;
};

template <class Allow, class Ask>
void RelayChannel::dueRequests(Tick now, Allow&& allow, Ask&& ask) {
    if (open_ == 0) return;
    for (Loss& loss : losses_) {
        if (!loss.open) continue;
        if (loss.requests > 0 && ticksSince(now, loss.lastAsked) <= kRequestGapMs) continue;
        if (!allow()) return;
        ask(loss.sequence);
        ++loss.requests;
        loss.lastAsked = now;
        if (loss.requests >= kMaxRequests) {
            loss.open = false;
            --open_;
        }
    }
}

}  // namespace kiv
