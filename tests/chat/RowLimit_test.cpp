/*
 * Checks when the row counter tells its caller to start an empty view: countAppend returns true
 * for the append that passes the limit, and that row counts as row 1 of the new view.
 */
#include "chat/RowLimit.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(RowLimit, AppendAfterMaxRowOpensAnEmptyView) {
    RowLimit limit;
    for (int i = 1; i <= 150; ++i) EXPECT_FALSE(limit.countAppend()) << i;
    EXPECT_EQ(limit.rowCount(), 150);
    EXPECT_TRUE(limit.countAppend());  // the 151st
    EXPECT_EQ(limit.rowCount(), 1);
    for (int i = 2; i <= 150; ++i) EXPECT_FALSE(limit.countAppend()) << i;
    EXPECT_TRUE(limit.countAppend());
}

TEST(RowLimit, ZeroOrNegativeMaxRowNeverClears) {
    for (const int maxRow : {0, -1}) {
        RowLimit limit(maxRow);
        for (int i = 0; i < 1000; ++i) ASSERT_FALSE(limit.countAppend()) << maxRow;
        EXPECT_EQ(limit.rowCount(), 1000);
    }
}

TEST(RowLimit, LoweredLimitClearsOnTheNextAppend) {
    RowLimit limit(200);
    for (int i = 0; i < 120; ++i) limit.countAppend();
    limit.setMaxRow(100);
    // The 120 rows already exceed the new limit of 100, so the very next append restarts the
    // count.
    EXPECT_TRUE(limit.countAppend());
    EXPECT_EQ(limit.rowCount(), 1);
}

}  // namespace
}  // namespace kiv
