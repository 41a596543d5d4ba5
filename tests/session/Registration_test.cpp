/*
 * Drives a registration from the filled form to its outcome on a manual clock. start checks the
 * form and returns an error text, or sets a two-second tick going; each tick sends the request to
 * the next server, and the tick after the last server reports failure. answered ends the run early
 * with the new user id or a failure. The Registrar logs what is sent and reported, so the tests
 * can compare both with the time passed.
 */
#include "session/Registration.h"

#include <gtest/gtest.h>

#include "foundation/ManualEventLoop.h"

namespace kiv {
namespace {

struct Attempt {
    RegistrationRecord record;
    std::uint32_t address;
    std::uint16_t port;
};

// The callbacks capture this, so a Registrar must stay where it was built. registration is
// declared last because it is constructed with the loop and its callbacks fill the two logs.
struct Registrar {
    // The adapter address ends in the number of attempts logged so far. It is asked for before the
    // attempt is logged, so the first request carries ...D00 and the third ...D02, which shows
    // whether it was fetched again.
    explicit Registrar(std::vector<std::uint32_t> servers)
        : registration(
              loop, std::move(servers), 8100,
              [this](std::span<const std::uint8_t> record, std::uint32_t address,
                     std::uint16_t port) {
                  EXPECT_EQ(record.size(), 586u);
                  attempts.push_back({readRegisterRequest(record), address, port});
              },
              [this](const Registration::Outcome& o) { outcomes.push_back(o); },
              [this] { return "00AABBCCDD0" + std::to_string(attempts.size()); }) {}

    // A form that passes all checks; the tests for bad forms spoil one field of it at a time.
    static Registration::Form form() {
        Registration::Form f;
        f.record.nickname = "张三";
        f.record.sex = 1;
        f.age = "25";
        f.password = "123456";
        f.confirmation = "123456";
        return f;
    }

    ManualEventLoop loop;
    std::vector<Attempt> attempts;
    std::vector<Registration::Outcome> outcomes;
    Registration registration;
};

TEST(Registration, IncompleteOrMismatchedFormsSendNothing) {
    const struct {
        void (*change)(Registration::Form&);
        const char* error;
    } cases[] = {
        {[](Registration::Form& f) { f.record.nickname.clear(); }, "资料没有填写完整！"},
        {[](Registration::Form& f) { f.age.clear(); }, "资料没有填写完整！"},
        {[](Registration::Form& f) { f.password.clear(); }, "资料没有填写完整！"},
        {[](Registration::Form& f) { f.confirmation.clear(); }, "资料没有填写完整！"},
        {[](Registration::Form& f) { f.confirmation = "654321"; }, "两次输入密码不相同！"},
    };
    for (const auto& c : cases) {
        Registrar r({1, 2});
        Registration::Form f = Registrar::form();
        c.change(f);
        EXPECT_EQ(r.registration.start(f), std::optional<std::string_view>(c.error)) << c.error;
        // With two servers a running registration would send at 2000 and 4000 and fail at 6000, so
        // ten seconds would reveal any of it.
        r.loop.advance(10000);
        EXPECT_TRUE(r.attempts.empty());
    }
}

TEST(Registration, EachServerIsTriedOnceEveryTwoSecondsThenItFails) {
    Registrar r({11, 22, 33});
    EXPECT_EQ(r.registration.start(Registrar::form()), std::nullopt);
    // Nothing goes out at the click itself; the first server waits for the first full tick at 2000
    // ms.
    r.loop.advance(1999);
    EXPECT_TRUE(r.attempts.empty());
    r.loop.advance(1);
    ASSERT_EQ(r.attempts.size(), 1u);
    EXPECT_EQ(r.attempts[0].address, 11u);
    EXPECT_EQ(r.attempts[0].port, 8100);
    EXPECT_EQ(r.attempts[0].record.nickname, "张三");
    EXPECT_EQ(r.attempts[0].record.passwordDigest, "e14fcd72fc01736928c70c08a0328de5");
    EXPECT_EQ(r.attempts[0].record.age, 25);
    EXPECT_EQ(r.attempts[0].record.adapterAddress, "00AABBCCDD00");
    // This covers the ticks at 4000 and 6000, for servers 22 and 33.
    r.loop.advance(4000);
    // The last server still gets its two seconds to answer, so no outcome is reported yet.
    ASSERT_EQ(r.attempts.size(), 3u);
    EXPECT_EQ(r.attempts[2].address, 33u);
    EXPECT_EQ(r.attempts[2].record.adapterAddress, "00AABBCCDD02");  // filled anew each time
    EXPECT_TRUE(r.outcomes.empty());
    r.loop.advance(2000);  // the fourth tick, 8 s after the click
    ASSERT_EQ(r.outcomes.size(), 1u);
    EXPECT_FALSE(r.outcomes[0].newUserId.has_value());
    EXPECT_EQ(r.outcomes[0].message, "注册失败！");
    EXPECT_FALSE(r.registration.running());
}

TEST(Registration, WithoutServersTheFirstTickFails) {
    Registrar r({});
    r.registration.start(Registrar::form());
    // An empty list is treated like one that is used up, so the failure comes with the first tick.
    r.loop.advance(2000);
    ASSERT_EQ(r.outcomes.size(), 1u);
    EXPECT_EQ(r.outcomes[0].message, "注册失败！");
}

TEST(Registration, AnAnswerStopsTheAttemptsWithTheNewIdOrAFailure) {
    Registrar r({11, 22, 33});
    r.registration.start(Registrar::form());
    r.loop.advance(2000);
    r.registration.answered(buildRegisterAnswer({80001, 0}));
    ASSERT_EQ(r.outcomes.size(), 1u);
    EXPECT_EQ(r.outcomes[0].newUserId, 80001);
    EXPECT_EQ(r.outcomes[0].message, "您的ID是：80001");
    // Servers 22 and 33 would have been tried within this time had the answer not stopped the
    // ticks.
    r.loop.advance(10000);
    EXPECT_EQ(r.attempts.size(), 1u);
    r.registration.answered(buildRegisterAnswer({80002, 0}));  // late answer, nothing running
    EXPECT_EQ(r.outcomes.size(), 1u);

    // The same object can be started again once a run has ended.
    r.registration.start(Registrar::form());
    r.loop.advance(2000);
    // Here the answer has no id and a nonzero code, and it ends the run at once without trying the
    // remaining servers.
    r.registration.answered(buildRegisterAnswer({0, 5}));
    ASSERT_EQ(r.outcomes.size(), 2u);
    EXPECT_FALSE(r.outcomes[1].newUserId.has_value());
    EXPECT_EQ(r.outcomes[1].message, "注册失败！");
}

}  // namespace
}  // namespace kiv
