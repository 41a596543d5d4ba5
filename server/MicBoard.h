#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "protocol/MemberRecord.h"
#include "protocol/MicMessages.h"

namespace kiv {

// Where granted members send their media and where watchers fetch it.
struct MediaEndpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// The media server's side of the mics: told of every grant and revocation, and asked where a
// granted member is to publish. Without one the board names a fixed endpoint.
class MediaGrants {
public:
    virtual ~MediaGrants() = default;
    virtual MediaEndpoint endpointFor(std::int32_t roomId, std::int32_t userId) = 0;
    virtual void granted(std::int32_t roomId, std::int32_t userId, std::uint8_t kind) = 0;
    // Called at once when a member leaves his mic, so that his media stops being relayed.
    virtual void revoked(std::int32_t roomId, std::int32_t userId) = 0;
};

// A room's mic settings as the board applies them.
struct MicRoomRules {
    int publicMics = 0;  // 0..3 panels
    bool barsRegistered = false;
    bool autoQueue = false;  // timed turns; the first queued member takes a freed mic
    int turnMinutes = 5;
};

// What the board needs of the room server: the present members' records (which it keeps up to
// date with their mic state), delivery, and the room's settings.
class MicHost {
public:
    virtual ~MicHost() = default;
    // Null for a member who is not present; guests (id 0) are never looked up.
    virtual MemberRecord* micMember(std::int32_t roomId, std::int32_t userId) = 0;
    virtual void sendToMember(std::int32_t roomId, std::int32_t userId,
                              std::span<const std::uint8_t> record) = 0;
    virtual void broadcastToRoom(std::int32_t roomId, std::span<const std::uint8_t> record) = 0;
    virtual std::optional<MicRoomRules> micRules(std::int32_t roomId) = 0;
};

// The mics of every room: who holds which public mic, the private mics, the queue and the
// mic time, with the rights each operation needs. A member is on one mic at most: every move
// takes him off the one he held first. Runs on the loop thread.
class MicBoard {
public:
    static constexpr int kMaxPublicMics = 3;
    static constexpr std::uint32_t kCheckIntervalMs = 250;
    static constexpr std::int32_t kAddedTimeMs = 5 * 60 * 1000;
    // Rights (right n is bit n): put on and force off (and reorder the queue), add mic time.
    static constexpr int kMicOperationRight = 11;
    static constexpr int kAddTimeRight = 16;

    MicBoard(EventLoop& loop, MicHost& host);
    MicBoard(const MicBoard&) = delete;
    MicBoard& operator=(const MicBoard&) = delete;

    void setMediaGrants(MediaGrants* grants) { grants_ = grants; }
    // What 11107 and the mic lists name without a media server.
    void setDefaultMedia(MediaEndpoint endpoint) { defaultMedia_ = endpoint; }

    // Requests of present members, their session already checked.
    void take(std::int32_t roomId, std::int32_t userId, const MicRequest& request);
    void leave(std::int32_t roomId, std::int32_t userId);
    void putOn(std::int32_t roomId, std::int32_t managerId, std::int32_t memberId);
    void forceOff(std::int32_t roomId, std::int32_t managerId, std::int32_t memberId);
    void addTime(std::int32_t roomId, std::int32_t managerId, std::int32_t memberId);
    void reorder(std::int32_t roomId, std::int32_t managerId, const QueueReorder& request);

    // What a joiner learns: who holds the mics (20122) and who waits (8011, when anyone does).
    std::vector<MicRecord> entryRecords(std::int32_t roomId) const;
    // A member left the room, went silent or was replaced by a new join: his mic is free.
    // Call while his record is still reachable or pass it: the board keeps only ids.
    void gone(std::int32_t roomId, const MemberRecord& member,
              std::int32_t initiatorId = mic_left::kSystem);

    // ---- State, for the room server and tests ----
    std::optional<std::int32_t> publicHolder(std::int32_t roomId, int mic) const;
    std::vector<std::int32_t> queue(std::int32_t roomId) const;
    // The member's mic kind; 0 when he holds none.
    std::uint8_t kindOf(std::int32_t roomId, std::int32_t userId) const;
    std::vector<MicEntry> entries(std::int32_t roomId) const;

private:
    struct Seat {
        std::int32_t userId = 0;
        Tick since = 0;
        std::int32_t usedBeforeMs = 0;  // time used before `since`
        std::int32_t allowedMs = 0;     // 0 = no limit
    };
    struct RoomState {
        std::array<std::optional<Seat>, kMaxPublicMics> seats{};
        std::unordered_map<std::int32_t, std::uint8_t> privates;
        std::vector<std::int32_t> queue;
    };
    struct Initiator {
        std::int32_t id = 0;
        std::string nickname;
    };

    RoomState& roomOf(std::int32_t roomId) { return rooms_[roomId]; }
    const RoomState* findRoom(std::int32_t roomId) const;
    static int seatOf(const RoomState& room, std::int32_t userId);
    static int freeSeat(const RoomState& room, int panels);
    std::int32_t usedMs(const Seat& seat) const;
    MediaEndpoint mediaFor(std::int32_t roomId, std::int32_t userId);

    // Takes the member off whatever he holds and says so with 9014 and `reason`, unless
    // `quiet`; the kind he held.
    std::uint8_t detach(std::int32_t roomId, RoomState& room, std::int32_t userId,
                        std::string_view nickname, const Initiator& initiator, std::int16_t reason,
                        bool quiet = false);
    void seatMember(std::int32_t roomId, RoomState& room, MemberRecord& member, int mic,
                    const Initiator& initiator, std::uint8_t previous, const MicRoomRules& rules);
    void makePrivate(std::int32_t roomId, RoomState& room, MemberRecord& member, std::uint8_t kind,
                     std::uint8_t previous);
    void enqueue(std::int32_t roomId, RoomState& room, MemberRecord& member, std::uint8_t previous);
    void announceTaken(std::int32_t roomId, const MemberRecord& member, const Initiator& initiator,
                       std::uint8_t previous);
    void grant(std::int32_t roomId, const MemberRecord& member, std::uint8_t kind);
    // A freed public mic goes to the first queued member when the room queues automatically.
    bool fillFreeSeats(std::int32_t roomId, RoomState& room, const MicRoomRules& rules);
    void renumberQueue(std::int32_t roomId, RoomState& room);
    void broadcastState(std::int32_t roomId, bool queueChanged);
    void answerTake(std::int32_t roomId, std::int32_t userId, std::int32_t result);
    void checkTime();

    EventLoop& loop_;
    MicHost& host_;
    MediaGrants* grants_ = nullptr;
    MediaEndpoint defaultMedia_;
    std::unordered_map<std::int32_t, RoomState> rooms_;
    Timer check_;
};

}  // namespace kiv
