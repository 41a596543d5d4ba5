#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/HallMessages.h"
#include "protocol/OwnUserRecord.h"

namespace kiv {

// The own-profile window's exchange: checks what was typed, sends the change through the
// hall and applies the answer. The password digest of the own-user record is never changed,
// so every change in a run is confirmed with the password that was valid at login.
class ProfileChange {
public:
    using Send = std::function<void(const ProfileRequest&)>;

    struct Outcome {
        bool changed;           // the window closes
        std::string_view text;  // information or error message
    };

    ProfileChange(OwnUserRecord& user, Send send) : user_(user), send_(std::move(send)) {}

    // Sends the change, or gives the error text and sends nothing. An empty old password
    // changes only the nickname.
    std::optional<std::string_view> confirm(std::string_view nickname, std::string_view oldPassword,
                                            std::string_view newPassword,
                                            std::string_view confirmation);
    // The hall server's answer; a success stores the nickname that was sent.
    Outcome answered(std::int32_t result);

private:
    void send(std::string_view nickname, std::string newDigest);

    OwnUserRecord& user_;
    Send send_;
    std::string sentNickname_;
};

}  // namespace kiv
