#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "room/MemberRecord.h"

namespace kiv {

// Demo life: a few members the server plays itself sit in the first demo rooms and say a
// friendly line now and then, so that a newcomer does not enter an empty room.
class DemoChatter {
public:
    static constexpr std::uint32_t kShortestPauseMs = 20000;
    static constexpr std::uint32_t kLongestPauseMs = 40000;

    // Puts a member into a room; false when he cannot be there.
    using Enter = std::function<bool(std::int32_t roomId, const MemberRecord& member)>;
    using Say =
        std::function<void(std::int32_t roomId, std::int32_t userId, std::string_view text)>;

    DemoChatter(EventLoop& loop, Enter enter, Say say, std::uint32_t seed);

    // Every member enters every room; each room then has its own pauses.
    void start(std::span<const std::int32_t> roomIds, std::span<const MemberRecord> members);

private:
    struct RoomVoice {
        std::int32_t roomId = 0;
        std::vector<std::int32_t> speakers;
        std::unique_ptr<Timer> timer;
    };

    void speak(RoomVoice& voice);
    void schedule(RoomVoice& voice);

    EventLoop& loop_;
    Enter enter_;
    Say say_;
    std::mt19937 random_;
    std::vector<std::unique_ptr<RoomVoice>> voices_;
};

}  // namespace kiv
