#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "protocol/ChatMessages.h"
#include "protocol/Ids.h"
#include "protocol/MemberRecord.h"
#include "protocol/RoomMessages.h"
#include "server/Accounts.h"
#include "server/Bookmarks.h"
#include "server/MicBoard.h"
#include "server/RoomGate.h"
#include "server/RoomOccupancy.h"
#include "server/Rooms.h"

namespace kiv {

// Life inside the rooms on the room ports: joining after the gate's admission, keep-alives,
// leaving, the account, member information and bookmark requests, and the chat relay under the
// room's chat rules with fun phrases and dice.
// Every request names its session (user, room, keys) and must come from the address and port
// the member joined from; anything else is dropped. Runs on the loop thread.
class RoomServer : private MicHost {
public:
    static constexpr std::uint32_t kSilenceMs = 300000;
    static constexpr std::uint32_t kSweepMs = 10000;
    static constexpr std::size_t kMaxMembers = 65536;  // all rooms together
    // Member records per member list, so that each list fits one message of the transport.
    static constexpr std::size_t kMembersPerList = 500;

    // Adds its routes to the gate's endpoints, so it is built before the gate starts.
    RoomServer(EventLoop& loop, RoomGate& gate, Accounts& accounts, Rooms& rooms,
               Bookmarks& bookmarks, RoomOccupancy& occupancy);

    // Members of that user leave every room, as after his hall session ended.
    void leaveAll(std::int32_t userId);
    // Tells the user's members in every room that the account logged in elsewhere; they are
    // about to leave.
    void loggedInElsewhere(std::int32_t userId);
    // An operator's announcement or restart notice to the members of one room, or of every
    // room with room id 0; returns how many members it was sent to.
    std::size_t announce(std::int32_t roomId, std::string_view text);
    std::size_t noticeRestart(std::int32_t roomId, std::string_view reason);
    // A member the server plays itself (demo life): present without an address.
    bool addVirtualMember(std::int32_t roomId, const MemberRecord& member);
    // A public line of a virtual member to his room.
    void sayAs(std::int32_t roomId, std::int32_t userId, std::string_view text);
    // A dice throw of a virtual member, with the same fair dice as everyone's.
    void throwDiceAs(std::int32_t roomId, std::int32_t userId);
    // A fun phrase of a virtual member to a member of his room, or to everybody with 0.
    void sendPhraseAs(std::int32_t roomId, std::int32_t userId, std::int32_t targetId,
                      std::int32_t phraseNo);

    std::size_t memberCount(std::int32_t roomId) const;
    // Both users are members of one room (the media server lets one watch the other).
    bool shareRoom(std::int32_t userId, std::int32_t otherId) const;
    // The user (not a guest) is a member of the room.
    bool isPresent(std::int32_t roomId, std::int32_t userId) const;
    // How long a member whose link went quiet keeps his place; kSilenceMs until set.
    void setGrace(std::uint32_t ms) { graceMs_ = ms; }

    // The media server's seam: grants and revocations, and where granted members publish.
    void setMediaGrants(MediaGrants* grants) { mics_.setMediaGrants(grants); }
    // Where granted members publish when no MediaGrants names another endpoint.
    void setDefaultMedia(MediaEndpoint endpoint) { mics_.setDefaultMedia(endpoint); }
    const MicBoard& mics() const { return mics_; }

private:
    struct Member {
        MemberRecord record;
        SessionIdentity identity;
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        int line = 0;
        std::uint64_t gateKey = 0;
        Tick lastHeard = 0;
        Tick lastChat = 0;  // the last relayed line, or the join
        bool isVirtual = false;
    };
    using RoomMembers = std::unordered_map<std::uint64_t, Member>;

    static std::uint64_t keyOf(UserId userId);

    void routeLine(int line);
    void onJoin(int line, const Inbound& in);
    void onKeepAlive(const Inbound& in);
    void onLeave(const Inbound& in);
    void onAccountQuery(const Inbound& in);
    void sendAccountFigures(const Member& member);
    void onMemberInfo(const Inbound& in);
    void onBookmark(const Inbound& in);
    void onChat(const Inbound& in);
    void onFunPhrase(const Inbound& in);
    void onDice(const Inbound& in);
    void sweepSilent();
    // Mic requests (RoomServerMics.cpp).
    void routeMics(ServerEndpoint& endpoint);
    void onMicRequest(const Inbound& in);
    void onLeaveMic(const Inbound& in);
    void onPutOnMic(const Inbound& in);
    void onForceOffMic(const Inbound& in);
    void onAddMicTime(const Inbound& in);
    void onReorderMicQueue(const Inbound& in);
    // 30035 carries its session in a header of its own.
    Member* reorderSender(const Inbound& in);
    MemberRecord* micMember(std::int32_t roomId, std::int32_t userId) override;
    void sendToMember(std::int32_t roomId, std::int32_t userId,
                      std::span<const std::uint8_t> record) override;
    void broadcastToRoom(std::int32_t roomId, std::span<const std::uint8_t> record) override;
    std::optional<MicRoomRules> micRules(std::int32_t roomId) override;
    void sendMemberList(const Member& joiner, const RoomMembers& members);
    // The member a join replaces: the same account from elsewhere is sent out first; a played
    // member gives up his place.
    void displace(std::int32_t roomId, const Member& earlier, const Inbound& join);

    // The member this request speaks for once its session fields and source match; null
    // otherwise. `keys` false for the requests without session key and word.
    Member* sender(const Inbound& in, bool entryKey, bool keys);
    Member* find(std::int32_t roomId, std::int32_t userId);
    std::uint64_t memberKey(std::int32_t userId, const Inbound& in) const;
    void add(std::int32_t roomId, std::uint64_t key, Member member);
    void remove(std::int32_t roomId, std::uint64_t key);
    void relayWhisper(std::int32_t roomId, const Member& speaker, const Member& target,
                      const RelayedChat& line);
    void deliverPhrase(std::int32_t roomId, const Member& sender, const Member* target,
                       std::int32_t phraseNo);
    void deliverDice(std::int32_t roomId, const Member& thrower);

    void sendTo(const Member& member, std::span<const std::uint8_t> record);
    void broadcast(std::int32_t roomId, std::span<const std::uint8_t> record,
                   std::uint64_t except = 0);
    std::size_t sendToRooms(std::int32_t roomId, std::span<const std::uint8_t> record);

    EventLoop& loop_;
    RoomGate& gate_;
    Accounts& accounts_;
    Rooms& rooms_;
    Bookmarks& bookmarks_;
    RoomOccupancy& occupancy_;
    std::unordered_map<std::int32_t, RoomMembers> present_;  // room id -> members
    std::size_t memberTotal_ = 0;
    std::uint32_t graceMs_ = kSilenceMs;
    Timer sweep_;
    MicBoard mics_;
};

}  // namespace kiv
