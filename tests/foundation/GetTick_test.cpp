/*
 * Checks that TGetTick hands out increasing stamps, taking the loop's tick when that is ahead and
 * the last stamp plus one otherwise, even where the 32-bit tick wraps.
 */
#include "foundation/GetTick.h"

#include <gtest/gtest.h>

#include "foundation/ManualEventLoop.h"

namespace kiv {
namespace {

TEST(GetTick, StampsWithinOneTickAreConsecutive) {
    ManualEventLoop loop(5000);
    TGetTick stamps(loop);
    EXPECT_EQ(stamps.next(), 5000u);
    EXPECT_EQ(stamps.next(), 5001u);
    EXPECT_EQ(stamps.next(), 5002u);
    loop.advance(10);
    EXPECT_EQ(stamps.next(), 5010u);  // the tick overtook the stamps: follow the tick again
}

TEST(GetTick, TheFirstStampIsTheTickEvenInTheUpperHalfOfTheRange) {
    ManualEventLoop loop(0xF0000000u);
    TGetTick stamps(loop);
    EXPECT_EQ(stamps.next(), 0xF0000000u);
}

TEST(GetTick, StampsKeepIncreasingAcrossTheWrap) {
    ManualEventLoop loop(0xFFFFFFFEu);
    TGetTick stamps(loop);
    Tick previous = stamps.next();
    // The clock advances every other step, so the stamps run 0xFFFFFFFE, 0xFFFFFFFF, 0, 1 and on
    // to 4 while the tick ends at 1.
    for (int i = 0; i < 6; ++i) {
        if (i % 2 == 0) loop.advance(1);
        const Tick stamp = stamps.next();
        EXPECT_GT(tickDiff(stamp, previous), 0) << "step " << i;
        previous = stamp;
    }
}

}  // namespace
}  // namespace kiv
