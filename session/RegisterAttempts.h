#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "session/HallLink.h"
#include "session/HallMessages.h"

namespace kiv {

// The registration dialog's exchange: the request goes to one hall server every 2 s, in list
// order, until one answers or every server was tried once. Answers are taken off the link
// every 100 ms.
class RegisterAttempts {
public:
    // The new user id, or nothing when registration failed.
    using Finished = std::function<void(std::optional<std::int32_t> newUserId)>;

    static constexpr std::uint32_t kAttemptMs = 2000;
    static constexpr std::uint32_t kQueueMs = 100;

    RegisterAttempts(EventLoop& loop, HallLink& link, std::vector<std::uint32_t> hallServers,
                     std::uint16_t portHall, Finished finished);

    // The error text for an incomplete form, nothing when it may be sent.
    static std::optional<std::string_view> check(std::string_view nickname, std::string_view age,
                                                 std::string_view password,
                                                 std::string_view confirmation);

    // Starts the attempts with the first hall server on the first tick.
    void start(RegistrationRecord record);
    bool running() const { return attemptTimer_.isActive(); }

private:
    void attemptTick();
    void queueTick();
    void finish(std::optional<std::int32_t> newUserId);

    HallLink& link_;
    std::vector<std::uint32_t> hallServers_;
    std::uint16_t portHall_;
    Finished finished_;
    RegistrationRecord record_;
    std::size_t attempt_ = 0;
    Timer attemptTimer_;
    Timer queueTimer_;
};

}  // namespace kiv
