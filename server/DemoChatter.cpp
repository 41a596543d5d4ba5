#include "server/DemoChatter.h"

#include "server/texts.h"

namespace kiv {

DemoChatter::DemoChatter(EventLoop& loop, Enter enter, Say say, std::uint32_t seed)
    : loop_(loop), enter_(std::move(enter)), say_(std::move(say)), random_(seed) {}

void DemoChatter::start(std::span<const std::int32_t> roomIds,
                        std::span<const MemberRecord> members) {
    for (const std::int32_t roomId : roomIds) {
        auto voice = std::make_unique<RoomVoice>();
        voice->roomId = roomId;
        for (const MemberRecord& member : members) {
            if (enter_(roomId, member)) voice->speakers.push_back(member.userId);
        }
        if (voice->speakers.empty()) continue;
        RoomVoice& self = *voice;
        voice->timer = std::make_unique<Timer>(loop_, [this, &self] { speak(self); });
        voice->timer->setSingleShot(true);
        schedule(self);
        voices_.push_back(std::move(voice));
    }
}

void DemoChatter::speak(RoomVoice& voice) {
    std::uniform_int_distribution<std::size_t> speaker(0, voice.speakers.size() - 1);
    std::uniform_int_distribution<std::size_t> line(0, kDemoChatLines.size() - 1);
    say_(voice.roomId, voice.speakers[speaker(random_)], kDemoChatLines[line(random_)]);
    schedule(voice);
}

void DemoChatter::schedule(RoomVoice& voice) {
    std::uniform_int_distribution<std::uint32_t> pause(kShortestPauseMs, kLongestPauseMs);
    voice.timer->start(pause(random_));
}

}  // namespace kiv
