#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/CrowdServer.h"
#include "bot/BotHallView.h"
#include "bot/BotRoomView.h"
#include "foundation/LoopThread.h"
#include "foundation/PollEventLoop.h"
#include "foundation/Timer.h"
#include "foundation/kivEncrypt.h"
#include "room/RoomSession.h"
#include "room/ServerRoomLink.h"
#include "session/HallSession.h"
#include "session/UdpHallLink.h"

namespace kiv::bench {

// Whether a hall event of the bot's hall window says the login was accepted.
bool isLoggedIn(const bot::JsonLine& event);

// Members of the bench room, each a whole client as the bot runs it: a hall session that logs
// in and asks for the room, then a room session that joins it, each over a link of its own
// (so a socket and a receive thread each). The members share a few loop threads.
//
// A room session handles what has arrived on its 30 ms tick, so a record waits up to a tick
// there; while pumping is on, each loop also hands every waiting record to its sessions once a
// millisecond, so that what is measured is the server and the transport. Without pumping each
// session runs at its own pace, as in the program.
class RoomCrowd {
public:
    struct Hooks {
        // Every record taken off a member's link, on that member's loop thread, just before
        // its room session handles it.
        std::function<void(std::size_t member, std::span<const std::uint8_t> record)> taken;
        // A member's room session is about to send its join request.
        std::function<void(std::size_t member)> joining;
    };

    RoomCrowd(const CrowdServer& server, std::size_t members, std::size_t threads, Hooks hooks);
    // Where a client finds the server.
    static HallSettings hallSettingsOf(const CrowdServer& server);
    ~RoomCrowd();
    RoomCrowd(const RoomCrowd&) = delete;
    RoomCrowd& operator=(const RoomCrowd&) = delete;

    std::size_t size() const { return members_.size(); }
    // False when some hall session did not log in in time. The first member is in the room
    // afterwards.
    bool loginAll();
    // Members [first, end) enter the room, a window at a time; how many of them joined. A
    // member whose join gets lost stays outside.
    std::size_t enter(std::size_t first, std::size_t end);
    // Members in the room.
    std::size_t joined() const { return joined_; }
    bool isJoined(std::size_t member) const;
    // A joined member's room link: records waiting for its session, and records it shed. From
    // any thread.
    std::size_t inboundLength(std::size_t member) const;
    std::uint64_t shedRecords(std::size_t member) const;
    // A public line, built and sent as the bot's `say` does, from the member's loop thread;
    // `sending` runs there just before it goes out.
    void say(std::size_t member, std::string text, std::function<void()> sending);
    void setPumping(bool on) { pumping_ = on; }
    // Hall windows that got no answer to their probes or login and were opened again.
    std::size_t loginRetries() const { return loginRetries_; }
    // Waits until no record has been taken for a while.
    void settle();

private:
    struct Member;

    // Loop thread of the member (or before the loops run): a new hall window and link.
    void startHall(Member& member);
    bool login(std::size_t first, std::size_t end);
    void openRoom(Member& member, const AcceptedRoom& room);
    bool waitFor(std::size_t expected, const std::function<std::size_t()>& count,
                 std::chrono::milliseconds limit);

    std::int32_t roomId_;
    HallSettings hallSettings_;
    TEncrypt cipher_;
    Hooks hooks_;
    std::atomic<bool> pumping_{true};
    std::atomic<std::size_t> loggedIn_{0};
    std::size_t loginRetries_ = 0;
    std::atomic<std::size_t> joined_{0};
    std::atomic<std::int64_t> lastTakeNs_{0};
    std::vector<std::unique_ptr<PollEventLoop>> loops_;
    std::vector<std::unique_ptr<Member>> members_;
    std::vector<std::unique_ptr<Timer>> pumps_;
    std::vector<std::unique_ptr<LoopThread>> threads_;  // last: stopped before the rest goes
};

}  // namespace kiv::bench
