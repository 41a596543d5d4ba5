// The room server's mic requests: each checks the session and hands the request to the board,
// which holds the rules. Guests have no id the others could name, so they hold no mic.
#include "protocol/Commands.h"
#include "protocol/MicMessages.h"
#include "server/RoomServer.h"

namespace kiv {

// Each handler captures this, so the room server has to outlive any endpoint that still dispatches
// to it.
void RoomServer::routeMics(ServerEndpoint& endpoint) {
    // The result is dereferenced unchecked, so a code routed here must be one findCommand knows.
    // The length becomes the route's minimum: ServerEndpoint::dispatch drops shorter records
    // before a handler runs, and the handlers read their fields without checking the size again.
    const auto lengthOf = [](std::int32_t code) { return findCommand(code)->length; };
    endpoint.route(cmd::kMicRequest, lengthOf(cmd::kMicRequest),
                   [this](const Inbound& in) { onMicRequest(in); });
    endpoint.route(cmd::kLeaveMic, lengthOf(cmd::kLeaveMic),
                   [this](const Inbound& in) { onLeaveMic(in); });
    endpoint.route(cmd::kPutOnMic, lengthOf(cmd::kPutOnMic),
                   [this](const Inbound& in) { onPutOnMic(in); });
    endpoint.route(cmd::kForceOffMic, lengthOf(cmd::kForceOffMic),
                   [this](const Inbound& in) { onForceOffMic(in); });
    endpoint.route(cmd::kAddMicTime, lengthOf(cmd::kAddMicTime),
                   [this](const Inbound& in) { onAddMicTime(in); });
    endpoint.route(cmd::kReorderMicQueue, lengthOf(cmd::kReorderMicQueue),
                   [this](const Inbound& in) { onReorderMicQueue(in); });
}

void RoomServer::onMicRequest(const Inbound& in) {
    const Member* member = sender(in, true, true);
    if (member == nullptr) return;
    // User id 0 marks a guest. The board addresses members by room and user id, so the refusal is
    // sent from here and the board never sees the request.
    if (member->record.userId == 0) {
        sendTo(*member, buildMicRequestAnswer({0, mic_request_result::kNoRight}));
        return;
    }
    mics_.take(member->identity.roomId, member->record.userId, readMicRequest(in.record));
}

void RoomServer::onLeaveMic(const Inbound& in) {
    const Member* member = sender(in, true, true);
    // Unlike the other requests here, a guest's is not refused on the spot but passed on with user
    // id 0.
    if (member != nullptr) mics_.leave(member->identity.roomId, member->record.userId);
}

void RoomServer::onPutOnMic(const Inbound& in) {
    const Member* member = sender(in, true, true);
    if (member == nullptr) return;
    if (member->record.userId == 0) {
        sendTo(*member, buildPutOnMicAnswer(put_on_mic_result::kNoRight));
        return;
    }
    // The acting user comes from the matched member; the request body supplies just the target's
    // id.
    mics_.putOn(member->identity.roomId, member->record.userId,
                idValue(readPutOnMicRequest(in.record).memberId));
}

void RoomServer::onForceOffMic(const Inbound& in) {
    const Member* member = sender(in, true, true);
    if (member == nullptr) return;
    if (member->record.userId == 0) {
        // A guest is refused with kLowerLevelsOnly here, where the other refusals in these
        // handlers use kNoRight.
        sendTo(*member, buildForceOffMicAnswer(force_off_mic_result::kLowerLevelsOnly));
        return;
    }
    mics_.forceOff(member->identity.roomId, member->record.userId,
                   idValue(readForceOffMicRequest(in.record).memberId));
}

void RoomServer::onAddMicTime(const Inbound& in) {
    const Member* member = sender(in, true, true);
    if (member == nullptr) return;
    if (member->record.userId == 0) {
        sendTo(*member, buildAddMicTimeAnswer(add_mic_time_result::kNoRight));
        return;
    }
    mics_.addTime(member->identity.roomId, member->record.userId,
                  idValue(readAddMicTimeRequest(in.record).memberId));
}

void RoomServer::onReorderMicQueue(const Inbound& in) {
    const Member* member = reorderSender(in);
    if (member == nullptr) return;
    if (member->record.userId == 0) {
        sendTo(*member, buildReorderMicQueueAnswer(reorder_mic_queue_result::kNoRight));
        return;
    }
    mics_.reorder(member->identity.roomId, member->record.userId,
                  readReorderMicQueueRequest(in.record));
}

// Does for this request what sender does for the others: finds the member by the header's room and
// user, then compares the source and the session key and word. Any mismatch gives null, and the
// request is dropped without an answer.
RoomServer::Member* RoomServer::reorderSender(const Inbound& in) {
    const SessionIdentity header = readReorderMicQueueRequest(in.record).identity;
    const auto room = present_.find(header.roomId);
    if (room == present_.end()) return nullptr;
    const auto found = room->second.find(memberKey(header.userId, in));
    if (found == room->second.end()) return nullptr;
    Member& member = found->second;
    // A virtual member is present without an address, so no datagram can speak for him.
    if (member.isVirtual || member.address != in.address || member.port != in.port) return nullptr;
    if (header.sessionKey != member.identity.sessionKey ||
        header.sessionWord != member.identity.sessionWord)
        return nullptr;
    // Points into the room's map. Other members joining leave it valid, since unordered_map keeps
    // its elements in place on a rehash, but removing this member ends it.
    return &member;
}

MemberRecord* RoomServer::micMember(std::int32_t roomId, std::int32_t userId) {
    Member* member = find(roomId, userId);
    return member == nullptr ? nullptr : &member->record;
}

void RoomServer::sendToMember(std::int32_t roomId, std::int32_t userId,
                              std::span<const std::uint8_t> record) {
    // The member may have left by the time the board writes to him; then nothing is sent.
    if (const Member* member = find(roomId, userId)) sendTo(*member, record);
}

void RoomServer::broadcastToRoom(std::int32_t roomId, std::span<const std::uint8_t> record) {
    broadcast(roomId, record);
}

std::optional<MicRoomRules> RoomServer::micRules(std::int32_t roomId) {
    // The room is read from the store on every call, so changed mic settings hold from the next
    // time the board asks.
    const std::optional<Room> room = rooms_.find(roomId);
    if (!room) return std::nullopt;
    return MicRoomRules{.publicMics = room->publicMicCount,
                        .barsRegistered = room->registeredBarredFromMic,
                        .autoQueue = room->autoMicQueue,
                        .turnMinutes = room->micTurnMinutes};
}

}  // namespace kiv
