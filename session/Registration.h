#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "protocol/HallMessages.h"

namespace kiv {

// The registration dialog's exchange: one hall server is asked every 2 seconds, in list
// order, until one answers or every server has been tried once.
class Registration {
public:
    using Send = std::function<void(std::span<const std::uint8_t> record, std::uint32_t address,
                                    std::uint16_t port)>;
    using AdapterAddress = std::function<std::string()>;

    struct Form {
        RegistrationRecord record;  // the password digest and adapter address are filled here
        std::string age;            // digits as typed
        std::string password;
        std::string confirmation;
    };
    struct Outcome {
        std::optional<std::int32_t> newUserId;  // nothing when registration failed
        std::string message;
    };
    using Finished = std::function<void(const Outcome&)>;

    Registration(EventLoop& loop, std::vector<std::uint32_t> hallServers, std::uint16_t portHall,
                 Send send, Finished finished, AdapterAddress adapterAddress);

    // Checks the form and starts the attempts; the error text when the form is not sent.
    std::optional<std::string_view> start(const Form& form);
    // A registration answer from any hall server.
    void answered(std::span<const std::uint8_t> record);
    bool running() const { return timer_.isActive(); }

private:
    void attempt();
    void finish(std::optional<std::int32_t> newUserId);

    std::vector<std::uint32_t> hallServers_;
    std::uint16_t portHall_;
    Send send_;
    Finished finished_;
    AdapterAddress adapterAddress_;
    RegistrationRecord record_;
    std::size_t attempt_ = 1;
    Timer timer_;
};

}  // namespace kiv
