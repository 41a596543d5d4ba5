/*
 * Asks the hall servers in turn to register a user and reports the result through finished_. The
 * attempt timer sends, while the queue timer polls the same link for the answer. Both an answer
 * and the end of the list lead to finish, which stops only the sending.
 */
#include "session/RegisterAttempts.h"

#include "foundation/TextUtils.h"
#include "session/texts.h"
#include "transport/Commands.h"

namespace kiv {

RegisterAttempts::RegisterAttempts(EventLoop& loop, HallLink& link,
                                   std::vector<std::uint32_t> hallServers,
                                   std::uint16_t portHall, Finished finished)
    : link_(link),
      hallServers_(std::move(hallServers)),
      portHall_(portHall),
      finished_(std::move(finished)),
      attemptTimer_(loop, [this] { attemptTick(); }),
      queueTimer_(loop, [this] { queueTick(); }) {
    // Polling begins at construction and does not wait for start.
    queueTimer_.start(kQueueMs);
}

std::optional<std::string_view> RegisterAttempts::check(std::string_view nickname,
                                                        std::string_view age,
                                                        std::string_view password,
                                                        std::string_view confirmation) {
    if (nickname.empty() || age.empty() || password.empty() || confirmation.empty()) {
        return kRegisterIncomplete;
    }
    if (password != confirmation) return kRegisterPasswordsDiffer;
    return std::nullopt;
}

void RegisterAttempts::start(RegistrationRecord record) {
    record_ = std::move(record);
    attempt_ = 0;
    attemptTimer_.start(kAttemptMs);
}

void RegisterAttempts::attemptTick() {
    // Tested one tick after the last send, so the last server also gets its time: with two
    // servers, sends come at 2 and 4 s and failure at 6 s.
    if (attempt_ >= hallServers_.size()) {
        finish(std::nullopt);
        return;
    }
    record_.adapterAddress = adapterAddress();
    link_.send(buildRegisterRequest(record_), hallServers_[attempt_], portHall_);
    ++attempt_;
}

void RegisterAttempts::queueTick() {
    const auto inbound = link_.takeRecord();
    // The record has already left the link, so one with another command is dropped here.
    if (!inbound || recordCommand(inbound->record) != cmd::kRegisterAnswer) return;
    const RegisterAnswer answer = parseRegisterAnswer(inbound->record);
    if (answer.result == 0) {
        finish(answer.newUserId);
    } else {
        finish(std::nullopt);
    }
}

void RegisterAttempts::finish(std::optional<std::int32_t> newUserId) {
    // Stopped before the callback, which therefore sees running() as false.
    attemptTimer_.stop();
    if (finished_) finished_(newUserId);
}

}  // namespace kiv
