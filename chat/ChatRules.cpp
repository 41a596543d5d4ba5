/*
 * Decides whether the user may send a chat line, fun phrase or dice throw now, by user type,
 * manager level and the time since the last one. A check returns the refusal text, or nothing when
 * allowed, and an allowed check restarts its own timer. It should therefore be called once per
 * attempt, directly before sending.
 */
#include "chat/ChatRules.h"

#include "chat/texts.h"
#include "foundation/EventLoop.h"

namespace kiv {

namespace {

constexpr std::int32_t kGuest = 1;
constexpr std::int32_t kRegistered = 2;

}  // namespace

// All three timers start at construction, so a phrase or throw tried sooner than its interval
// after that is already refused.
ChatRules::ChatRules(const EventLoop& loop, ChatRoomRules rules, ChatIdentity identity)
    : loop_(loop),
      rules_(rules),
      identity_(identity),
      lastChat_(loop.tick()),
      lastFunPhrase_(loop.tick()),
      lastDice_(loop.tick()) {}

std::optional<std::string> ChatRules::checkChat(bool whisper) {
    if (!rulesApply()) return std::nullopt;
    if (std::optional<std::string> refusal = minTypeRefusal(whisper)) return refusal;
    const Tick now = loop_.tick();
    // Widened before multiplying, since 3,000,000 seconds in milliseconds exceeds a signed 32-bit
    // number.
    const std::int64_t intervalMs = std::int64_t{rules_.intervalSeconds} * 1000;
    if (identity_.userType == kRegistered && std::int64_t{ticksSince(now, lastChat_)} < intervalMs)
        return std::string(chat_text::kIntervalNotOver);
    // Reached only by accepted lines, so refused attempts do not prolong the wait.
    lastChat_ = now;
    return std::nullopt;
}

std::optional<std::string> ChatRules::checkFunPhrase() {
    return waitText(lastFunPhrase_, kFunPhraseIntervalMs, chat_text::kPhraseWaitBefore);
}

std::optional<std::string> ChatRules::checkDice() {
    return waitText(lastDice_, kDiceIntervalMs, chat_text::kDiceWaitBefore);
}

bool ChatRules::allowPricedEmotion(std::int64_t coins, std::int32_t totalPrice,
                                   bool panelFlag) const {
    // In this kind of room the flag alone decides and the coins are ignored; elsewhere it is the
    // reverse.
    if (rules_.roomKind == kFreeEmotionRoomKind) return panelFlag;
    return coins >= totalPrice;
}

std::optional<std::string> ChatRules::delayNotice() const {
    if (identity_.userType != kRegistered || identity_.managerLevel >= 1 ||
        rules_.intervalSeconds <= 0)
        return std::nullopt;
    const std::string seconds = std::to_string(rules_.intervalSeconds);
    return std::string(chat_text::kDelayNoticeBefore) + seconds +
           std::string(chat_text::kDelayNoticeMiddle) + seconds +
           std::string(chat_text::kDelayNoticeAfter);
}

std::uint32_t ChatRules::chatPauseMs() const {
    if (!rulesApply() || identity_.userType != kRegistered || rules_.intervalSeconds <= 0) return 0;
    return static_cast<std::uint32_t>(rules_.intervalSeconds) * 1000;
}

bool ChatRules::rulesApply() const {
    return (identity_.userType == kGuest || identity_.userType == kRegistered) &&
           identity_.managerLevel <= 0;
}

std::optional<std::string> ChatRules::minTypeRefusal(bool whisper) const {
    // A minimum of 0 admits both types, 1 bars guests, and 2 or more bars registered users too.
    const std::int16_t minType = whisper ? rules_.privateMinType : rules_.publicMinType;
    if (minType > 1 && identity_.userType == kRegistered)
        return std::string(whisper ? chat_text::kNoRegisteredPrivate
                                   : chat_text::kNoRegisteredPublic);
    if (minType > 0 && identity_.userType == kGuest)
        return std::string(whisper ? chat_text::kNoGuestPrivate : chat_text::kNoGuestPublic);
    return std::nullopt;
}

std::optional<std::string> ChatRules::waitText(Tick& last, std::uint32_t intervalMs,
                                               std::string_view before) {
    const Tick now = loop_.tick();
    const std::uint32_t passedMs = ticksSince(now, last);
    if (passedMs >= intervalMs) {
        last = now;
        return std::nullopt;
    }
    // Both times are cut to whole seconds before subtracting: 3500 ms into a 10000 ms interval
    // gives 10 - 3 = 7. With a whole-second interval the result is at least 1.
    const std::uint32_t left = intervalMs / 1000 - passedMs / 1000;
    return std::string(before) + std::to_string(left) + std::string(chat_text::kWaitAfter);
}

}  // namespace kiv
