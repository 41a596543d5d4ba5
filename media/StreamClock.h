#pragma once

#include "foundation/Tick.h"

namespace kiv {

// A publisher's clock for stamping what it sends: the millisecond tick, but always at least one
// more than the value it gave last, so that receivers can order and tell apart every piece.
class StreamClock {
public:
    Tick next(Tick now) {
        if (started_ && tickDiff(now, last_) <= 0) now = last_ + 1;
        started_ = true;
        last_ = now;
        return now;
    }

private:
    Tick last_ = 0;
    bool started_ = false;
};

}  // namespace kiv
