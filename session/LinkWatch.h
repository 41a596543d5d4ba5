#pragma once

#include <cstdint>
#include <functional>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"

namespace kiv {

// Two counters of a link that only grow: records it accepted from its server, and fragments
// its reliable layer gave up on.
struct LinkSignals {
    std::uint64_t heardRecords = 0;
    std::uint64_t givenUpFragments = 0;
};

// Watches one hall or room link for a lost server. A link that has heard nothing for half the
// silence limit, or whose reliable layer just gave up on a fragment, gets a probe (the owner
// sends a keep-alive, which a live server answers); one that stays silent for the whole limit
// is interrupted, once, until the owner rearms the watch, and is probed on. A give-up alone
// never interrupts: on a lossy but live link the probe's answer clears it.
class LinkWatch {
public:
    static constexpr std::uint32_t kCheckMs = 250;

    struct Hooks {
        std::function<LinkSignals()> read;
        std::function<void()> probe;
        std::function<void()> interrupted;
    };

    // `silenceMs` 0: the watch never runs.
    LinkWatch(EventLoop& loop, std::uint32_t silenceMs, Hooks hooks);
    LinkWatch(const LinkWatch&) = delete;
    LinkWatch& operator=(const LinkWatch&) = delete;

    // Starts or restarts watching: the silence counts from now.
    void rearm();
    void stop();
    bool interrupted() const { return interrupted_; }
    std::uint32_t silenceMs() const { return silenceMs_; }

private:
    void check();
    void probe(Tick now);

    EventLoop& loop_;
    std::uint32_t silenceMs_;
    Hooks hooks_;
    LinkSignals seen_;
    Tick lastHeard_ = 0;
    Tick lastProbe_ = 0;
    bool probedSinceHeard_ = false;
    bool interrupted_ = false;
    Timer timer_;
};

}  // namespace kiv
