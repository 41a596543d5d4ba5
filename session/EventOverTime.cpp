/*
 * Keeps a list of pending requests and turns those that waited too long into texts for the user. A
 * request is entered with add() when it is sent and taken out with remove() when its answer comes;
 * the periodic tick() expires what is left. Code and key together identify an entry, and the same
 * pair selects the wording.
 */
#include "session/EventOverTime.h"

#include <algorithm>

#include "protocol/Commands.h"
#include "session/texts.h"

namespace kiv {
namespace {

// Compared with <=, so an entry 9999 ms old stays and one 10000 ms old expires.
constexpr std::uint32_t kLongestWaitMs = 9999;
constexpr std::int32_t kGiftExchangeCode = 20030;

// Puts the key between the two halves of a sentence.
std::string aboutMember(const std::string_view (&parts)[2], std::int32_t key) {
    return std::string(parts[0]) + std::to_string(key) + std::string(parts[1]);
}

std::string partFor(std::int32_t code, std::int32_t key) {
    switch (code) {
        case cmd::kMemberInfo:
            return aboutMember(kTimeoutMemberInfo, key);
        case cmd::kKick:
            return aboutMember(kTimeoutKick, key);
        case cmd::kMemberIp:
            return aboutMember(kTimeoutMemberIp, key);
        case cmd::kGiveGift:
            return aboutMember(kTimeoutGiveGift, key);
        case kGiftExchangeCode:
            return std::string(kTimeoutGiftExchange);
        case cmd::kPrivateVideoRequest:
            return aboutMember(kTimeoutPrivateVideo, key);
        case cmd::kMicRequest:
            return std::string(kTimeoutMicRequest);
        default:
            // An unknown code still gives a message, made of just the prefix and the suffix.
            return {};
    }
}

}  // namespace

void TEventOverTime::add(std::int32_t code, std::int32_t key) {
    const bool known = std::any_of(entries_.begin(), entries_.end(),
                                   [&](const Entry& e) { return e.code == code && e.key == key; });
    // Repeating a request does not extend its wait.
    if (!known) entries_.push_back({code, key, loop_.tick()});
}

void TEventOverTime::remove(std::int32_t code, std::int32_t key) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.code == code && e.key == key; });
    if (it != entries_.end()) entries_.erase(it);
}

void TEventOverTime::tick() {
    const Tick now = loop_.tick();
    // Collected first, so that a handler that adds or removes entries cannot disturb the walk.
    std::vector<std::string> texts;
    // Walking backwards, an erase shifts just the entries already visited, so no index is skipped;
    // the newest expired entry is therefore reported first.
    for (auto i = entries_.size(); i-- > 0;) {
        if (ticksSince(now, entries_[i].addedAt) <= kLongestWaitMs) continue;
        texts.push_back(timeoutText(entries_[i].code, entries_[i].key));
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Without a handler the expired entries are dropped all the same.
    if (!handler_) return;
    for (const std::string& text : texts) handler_(text);
}

std::string TEventOverTime::timeoutText(std::int32_t code, std::int32_t key) {
    return std::string(kTimeoutPrefix) + partFor(code, key) + std::string(kTimeoutSuffix);
}

}  // namespace kiv
