/*
 * Checks that differences, order and elapsed time stay right when the 32-bit tick wraps to 0.
 */
#include "foundation/Tick.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

struct TickCase {
    Tick later;
    Tick earlier;
    std::int32_t diff;
};

TEST(Tick, DifferenceIsSignedAndSurvivesTheWrap) {
    const TickCase cases[] = {
        {1000, 400, 600},      {400, 1000, -600},   {5, 0xFFFFFFFBu, 10},  // 10 ms across the wrap
        {0xFFFFFFFBu, 5, -10}, {0, 0xFFFFFFFFu, 1}, {0x7FFFFFFFu, 0, 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tickDiff(c.later, c.earlier), c.diff) << c.later << " - " << c.earlier;
        // Order follows the signed difference: 0xFFFFFFFB comes before 5, though it is the larger
        // number.
        EXPECT_EQ(tickBefore(c.earlier, c.later), c.diff > 0);
    }
}

TEST(Tick, ElapsedAcrossTheWrapIsTheForwardDistance) {
    EXPECT_EQ(ticksSince(9999, 0), 9999u);
    // One tick to the wrap and 9998 after it.
    EXPECT_EQ(ticksSince(9998, 0xFFFFFFFFu), 9999u);
    EXPECT_FALSE(ticksSince(9998, 0xFFFFFFFFu) > 9999);
}

}  // namespace
}  // namespace kiv
