/*
 * Makes demo members act in rooms. start enters the members through actions_, and each room that
 * took at least one gets a RoomVoice with a single-shot timer. When the timer fires, takeTurn
 * picks a speaker, throws dice, sends a phrase or says a line, and schedule arms the timer again
 * with a fresh random pause.
 */
#include "server/DemoChatter.h"

#include <iterator>
#include <stdexcept>

namespace kiv {
namespace {

constexpr int kDiceTurn = 0;
constexpr int kPhraseTurn = 1;

}  // namespace

DemoChatter::DemoChatter(EventLoop& loop, Actions actions, std::vector<std::string> lines,
                         std::uint32_t seed)
    : loop_(loop), actions_(std::move(actions)), lines_(std::move(lines)), random_(seed) {
    // pick needs at least one item, and lines_ is picked from without another test.
    if (lines_.empty()) throw std::invalid_argument("demo chatter without lines");
}

void DemoChatter::start(std::span<const std::int32_t> roomIds,
                        std::span<const MemberRecord> members) {
    for (const std::int32_t roomId : roomIds) {
        auto voice = std::make_unique<RoomVoice>();
        voice->roomId = roomId;
        for (const MemberRecord& member : members) {
            if (actions_.enter(roomId, member)) voice->speakers.push_back(member.userId);
        }
        if (voice->speakers.empty()) continue;
        // The timer's callback keeps this reference; it stays good when the unique_ptr moves into
        // voices_, as the RoomVoice itself does not move.
        RoomVoice& self = *voice;
        voice->timer = std::make_unique<Timer>(loop_, [this, &self] { takeTurn(self); });
        voice->timer->setSingleShot(true);
        schedule(self);
        voices_.push_back(std::move(voice));
    }
}

void DemoChatter::takeTurn(RoomVoice& voice) {
    const std::int32_t speakerId = voice.speakers[pick(voice.speakers.size())];
    const int kind = static_cast<int>(pick(kTurnKinds));
    if (kind == kDiceTurn) {
        actions_.dice(voice.roomId, speakerId);
    } else if (kind == kPhraseTurn) {
        sendPhrase(voice, speakerId);
    } else {
        actions_.say(voice.roomId, speakerId, lines_[pick(lines_.size())]);
    }
    schedule(voice);
}

void DemoChatter::sendPhrase(const RoomVoice& voice, std::int32_t speakerId) {
    // Addressed to another demo member when there is one, to everybody otherwise.
    std::vector<std::int32_t> others;
    for (const std::int32_t id : voice.speakers) {
        if (id != speakerId) others.push_back(id);
    }
    const std::int32_t targetId = others.empty() ? 0 : others[pick(others.size())];
    actions_.phrase(voice.roomId, speakerId, targetId, pickPhraseNo());
}

std::int32_t DemoChatter::pickPhraseNo() {
    std::int32_t total = 0;
    for (const PhraseRange& range : kPhraseRanges) total += range.count;
    // One draw over all ranges gives each phrase the same chance: with ranges of 3 and 4, index 5
    // skips the first and becomes 2 in the second.
    auto index = static_cast<std::int32_t>(pick(static_cast<std::size_t>(total)));
    for (const PhraseRange& range : kPhraseRanges) {
        if (index < range.count) return range.first + index;
        index -= range.count;
    }
    return kPhraseRanges[0].first;
}

void DemoChatter::schedule(RoomVoice& voice) {
    std::uniform_int_distribution<std::uint32_t> pause(kShortestPauseMs, kLongestPauseMs);
    voice.timer->start(pause(random_));
}

std::size_t DemoChatter::pick(std::size_t count) {
    // Both bounds are inclusive, and a count of 0 would wrap to a huge upper bound.
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
}

}  // namespace kiv
