/*
 * Stamps frames in order: two first calls at tick 100 give 100, 101.
 */
#include "foundation/GetTick.h"

namespace kiv {

Tick TGetTick::next() {
    const Tick now = loop_.tick();
    std::lock_guard lock(mutex_);
    last_ = started_ && tickDiff(last_, now) >= 0 ? last_ + 1 : now;
    started_ = true;
    return last_;
}

}  // namespace kiv
