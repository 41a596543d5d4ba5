#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "protocol/MemberRecord.h"

namespace kiv {

// Demo life: a few members the server plays itself sit in the first demo rooms and, now and
// then, say a friendly line, throw the dice or send another of them a fun phrase, so that a
// newcomer does not enter an empty room.
class DemoChatter {
public:
    static constexpr std::uint32_t kShortestPauseMs = 20000;
    static constexpr std::uint32_t kLongestPauseMs = 40000;
    // Of every ten turns, one is a dice throw and one a fun phrase; the rest are lines.
    static constexpr int kTurnKinds = 10;
    // The numbers the phrase library shipped with the client knows: fun phrases from 1,
    // action words from 4001.
    struct PhraseRange {
        std::int32_t first;
        std::int32_t count;
    };
    static constexpr PhraseRange kPhraseRanges[] = {{1, 42}, {4001, 42}};

    struct Actions {
        // Puts a member into a room; false when he cannot be there.
        std::function<bool(std::int32_t roomId, const MemberRecord& member)> enter;
        std::function<void(std::int32_t roomId, std::int32_t userId, std::string_view text)> say;
        std::function<void(std::int32_t roomId, std::int32_t userId)> dice;
        // `targetId` 0 addresses everybody.
        std::function<void(std::int32_t roomId, std::int32_t userId, std::int32_t targetId,
                           std::int32_t phraseNo)>
            phrase;
    };

    // Throws std::invalid_argument when `lines` is empty.
    DemoChatter(EventLoop& loop, Actions actions, std::vector<std::string> lines,
                std::uint32_t seed);

    // Every member enters every room; each room then has its own pauses.
    void start(std::span<const std::int32_t> roomIds, std::span<const MemberRecord> members);

private:
    struct RoomVoice {
        std::int32_t roomId = 0;
        std::vector<std::int32_t> speakers;
        std::unique_ptr<Timer> timer;
    };

    void takeTurn(RoomVoice& voice);
    void sendPhrase(const RoomVoice& voice, std::int32_t speakerId);
    std::int32_t pickPhraseNo();
    void schedule(RoomVoice& voice);
    std::size_t pick(std::size_t count);

    EventLoop& loop_;
    Actions actions_;
    std::vector<std::string> lines_;
    std::mt19937 random_;
    std::vector<std::unique_ptr<RoomVoice>> voices_;
};

}  // namespace kiv
