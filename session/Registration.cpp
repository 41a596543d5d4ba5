/*
 * Validates the registration form, then asks one hall server per timer tick until an answer or the
 * end of the list. start prepares the record, attempt sends it, and answered or the last attempt
 * calls finish. The timer doubles as the state: running() is true only while it is active.
 */
#include "session/Registration.h"

#include <charconv>

#include "foundation/Md5.h"
#include "session/texts.h"

namespace kiv {
namespace {

constexpr std::uint32_t kAttemptMs = 2000;

std::int16_t ageOf(std::string_view digits) {
    std::int16_t age = 0;
    // Text that is no number, or one too large for 16 bits, leaves age at 0.
    std::from_chars(digits.data(), digits.data() + digits.size(), age);
    return age;
}

}  // namespace

Registration::Registration(EventLoop& loop, std::vector<std::uint32_t> hallServers,
                           std::uint16_t portHall, Send send, Finished finished,
                           AdapterAddress adapterAddress)
    : hallServers_(std::move(hallServers)),
      portHall_(portHall),
      send_(std::move(send)),
      finished_(std::move(finished)),
      adapterAddress_(std::move(adapterAddress)),
      timer_(loop, [this] { attempt(); }) {}

std::optional<std::string_view> Registration::start(const Form& form) {
    if (form.record.nickname.empty() || form.age.empty() || form.password.empty() ||
        form.confirmation.empty()) {
        return kRegistrationIncomplete;
    }
    if (form.password != form.confirmation) return kPasswordsDiffer;
    record_ = form.record;
    record_.passwordDigest = md5Hex(form.password);
    record_.age = ageOf(form.age);
    attempt_ = 1;
    timer_.start(kAttemptMs);
    return std::nullopt;
}

void Registration::attempt() {
    // attempt_ counts from 1, so with two servers the ticks at 2 and 4 s send and the one at 6 s,
    // with attempt_ at 3, fails.
    if (attempt_ > hallServers_.size()) {
        finish(std::nullopt);
        return;
    }
    record_.adapterAddress = adapterAddress_();
    send_(buildRegisterRequest(record_), hallServers_[attempt_ - 1], portHall_);
    ++attempt_;
}

void Registration::answered(std::span<const std::uint8_t> record) {
    // Late or repeated answers end here, so one start gives at most one outcome.
    if (!running()) return;
    const RegisterAnswer answer = readRegisterAnswer(record);
    finish(answer.result == 0 ? std::optional(answer.newUserId) : std::nullopt);
}

void Registration::finish(std::optional<std::int32_t> newUserId) {
    timer_.stop();
    const std::string message = newUserId ? std::string(kYourIdIs) + std::to_string(*newUserId)
                                          : std::string(kRegistrationFailed);
    if (finished_) finished_({newUserId, message});
}

}  // namespace kiv
