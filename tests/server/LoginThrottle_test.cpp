/*
 * Pins whom repeated login failures shut out, and for how long. Failures are recorded by account
 * and source address, with a flag telling whether the source is proven. Unproven sources meet the
 * account's block, while a proven source is held back only by failures proven to be its own. Times
 * are plain millisecond arguments, so no test waits.
 */
#include "server/LoginThrottle.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

constexpr std::int32_t kAccount = 10001;
constexpr std::int32_t kOtherAccount = 10002;
constexpr std::uint32_t kSource = 0x0100007F;
constexpr std::uint32_t kOtherSource = 0x0200007F;

TEST(LoginThrottle, WhatFailuresBlock) {
    struct Case {
        const char* what;
        bool failuresProven;
        std::int32_t askedAccount;
        std::uint32_t askedSource;
        bool askedProven;
        bool blocked;
    } const cases[] = {
        {"the account, to unproven sources", false, kAccount, kOtherSource, false, true},
        {"not the account to a proven source", false, kAccount, kOtherSource, true, false},
        {"not another account", false, kOtherAccount, kSource, false, false},
        {"not the unproven address itself for others", false, kOtherAccount, kSource, true, false},
        {"a proven source, for every account", true, kOtherAccount, kSource, true, true},
        {"not another proven source", true, kAccount, kOtherSource, true, false},
    };
    for (const Case& c : cases) {
        LoginThrottle throttle;
        // The account rows also rely on this count reaching the account's limit, so the source
        // limit must not be lower than that.
        for (int i = 0; i < LoginThrottle::kSourceRule.limit; ++i)
            throttle.failed(kAccount, kSource, c.failuresProven, 1000);
        EXPECT_EQ(throttle.blocked(c.askedAccount, c.askedSource, c.askedProven, 2000), c.blocked)
            << c.what;
    }
}

TEST(LoginThrottle, TheBlockEndsAfterItsTime) {
    LoginThrottle throttle;
    for (int i = 0; i < LoginThrottle::kAccountRule.limit; ++i)
        throttle.failed(kAccount, kSource, false, 0);
    // The failures are at time 0, so the block covers blockMs - 1 and is over at blockMs itself.
    EXPECT_TRUE(
        throttle.blocked(kAccount, kSource, false, LoginThrottle::kAccountRule.blockMs - 1));
    EXPECT_FALSE(throttle.blocked(kAccount, kSource, false, LoginThrottle::kAccountRule.blockMs));
}

TEST(LoginThrottle, FailuresBelowTheLimitBlockNothing) {
    LoginThrottle throttle;
    // Stops one failure short of the limit.
    for (int i = 0; i + 1 < LoginThrottle::kAccountRule.limit; ++i)
        throttle.failed(kAccount, kSource, true, 0);
    // Asked both ways, because proven and unproven sources are held back by different blocks.
    EXPECT_FALSE(throttle.blocked(kAccount, kSource, true, 10));
    EXPECT_FALSE(throttle.blocked(kAccount, kSource, false, 10));
}

}  // namespace
}  // namespace kiv
