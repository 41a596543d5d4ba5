#include "session/LinkWatch.h"

#include "foundation/Tick.h"

namespace kiv {

LinkWatch::LinkWatch(EventLoop& loop, std::uint32_t silenceMs, Hooks hooks)
    : loop_(loop),
      silenceMs_(silenceMs),
      hooks_(std::move(hooks)),
      timer_(loop, [this] { check(); }) {
    timer_.setInterval(kCheckMs);
}

void LinkWatch::rearm() {
    if (silenceMs_ == 0) return;
    if (hooks_.read) seen_ = hooks_.read();
    lastHeard_ = loop_.tick();
    probedSinceHeard_ = false;
    interrupted_ = false;
    timer_.start();
}

void LinkWatch::stop() {
    timer_.stop();
}

void LinkWatch::check() {
    const Tick now = loop_.tick();
    const LinkSignals signals = hooks_.read ? hooks_.read() : LinkSignals{};
    const bool heard = signals.heardRecords != seen_.heardRecords;
    const bool gaveUp = signals.givenUpFragments != seen_.givenUpFragments;
    seen_ = signals;
    if (heard) {
        lastHeard_ = now;
        probedSinceHeard_ = false;
        return;
    }
    const std::uint32_t quietMs = ticksSince(now, lastHeard_);
    if (!interrupted_ && quietMs >= silenceMs_) {
        interrupted_ = true;
        if (hooks_.interrupted) hooks_.interrupted();
        return;
    }
    // Half the limit without a word, then a probe every quarter of it: a live server has
    // two chances to answer, each with the reliable layer's own resends behind it. Probes go
    // on after the interruption, so that a server that kept our place is found as soon as the
    // way to it heals.
    const std::uint32_t probeSpacingMs = silenceMs_ / 4;
    const bool quietLong = quietMs >= silenceMs_ / 2;
    const bool probeDue = !probedSinceHeard_ || ticksSince(now, lastProbe_) >= probeSpacingMs;
    if ((quietLong || gaveUp) && probeDue) probe(now);
}

void LinkWatch::probe(Tick now) {
    probedSinceHeard_ = true;
    lastProbe_ = now;
    if (hooks_.probe) hooks_.probe();
}

}  // namespace kiv
