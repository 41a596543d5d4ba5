/*
 * Keeps, for each room, who sits on the public mics, who holds a private one and who waits in the
 * queue, and tells the room of changes. A request is checked against rights and rules, then
 * detach() takes the member out of his present place where needed, and seatMember(), makePrivate()
 * or enqueue() puts him in the new one. Freed seats go to the queue through fillFreeSeats(), and
 * broadcastState() ends the move. The host's MemberRecord mirrors rooms_ and feeds the
 * announcements, so it is updated before they are built. A timer ends turns that have run out.
 */
#include "server/MicBoard.h"

#include <algorithm>

#include "protocol/Commands.h"

namespace kiv {
namespace {

using namespace mic_kind;

bool isPrivate(std::uint8_t kind) {
    // A range test: the private kinds must stay numbered in one run from kPrivateOpen to
    // kGuestFee.
    return kind >= kPrivateOpen && kind <= kGuestFee;
}

bool hasRight(const MemberRecord& member, int right) {
    // right is a bit number: with rights 4, right 2 is held and right 1 is not. The cast makes the
    // shift unsigned, so no sign bits are drawn in.
    return (static_cast<std::uint32_t>(member.rights) >> right & 1U) != 0;
}

bool mayTake(const MemberRecord& member, std::uint8_t kind) {
    // A kind is stored one bit lower than its number, so kind 3 needs bit 2 of micRights. The
    // range test comes first, so a kind outside the known ones is refused before it reaches the
    // shift.
    return kind >= kPublic && kind <= kLast &&
           (static_cast<std::uint32_t>(member.micRights) >> (kind - 1) & 1U) != 0;
}

// A manager acts only on members below his own level.
bool outranks(const MemberRecord& manager, const MemberRecord& member) {
    // Equal levels are not enough, which also means that a manager cannot act on himself.
    return manager.managerLevel > member.managerLevel;
}

}  // namespace

MicBoard::MicBoard(EventLoop& loop, MicHost& host)
    : loop_(loop), host_(host), check_(loop, [this] { checkTime(); }) {
    // Turns are checked only at this interval, so one can run over its time by about that much.
    check_.setInterval(kCheckIntervalMs);
    check_.start();
}

const MicBoard::RoomState* MicBoard::findRoom(std::int32_t roomId) const {
    const auto found = rooms_.find(roomId);
    return found == rooms_.end() ? nullptr : &found->second;
}

int MicBoard::seatOf(const RoomState& room, std::int32_t userId) {
    // Looks at all seats and not just those the room now allows: if publicMics falls from 3 to 2,
    // the holder of seat 2 keeps it and must still be found.
    for (int mic = 0; mic < kMaxPublicMics; ++mic) {
        if (room.seats[mic] && room.seats[mic]->userId == userId) return mic;
    }
    return -1;
}

int MicBoard::freeSeat(const RoomState& room, int panels) {
    // The count comes from the room's rules, so it is clamped to the size of the array. With 2
    // usable seats and seat 0 taken, the result is 1.
    const int usable = std::clamp(panels, 0, kMaxPublicMics);
    for (int mic = 0; mic < usable; ++mic) {
        if (!room.seats[mic]) return mic;
    }
    return -1;
}

std::int32_t MicBoard::usedMs(const Seat& seat) const {
    // Summed in 64 bits and capped, so a very long stay stops at INT32_MAX instead of turning
    // negative.
    const std::int64_t used =
        std::int64_t{seat.usedBeforeMs} + ticksSince(loop_.tick(), seat.since);
    return static_cast<std::int32_t>(std::min<std::int64_t>(used, INT32_MAX));
}

MediaEndpoint MicBoard::mediaFor(std::int32_t roomId, std::int32_t userId) {
    // Without grants_ everybody is given the same default endpoint.
    return grants_ != nullptr ? grants_->endpointFor(roomId, userId) : defaultMedia_;
}

std::optional<std::int32_t> MicBoard::publicHolder(std::int32_t roomId, int mic) const {
    const RoomState* room = findRoom(roomId);
    // An unknown room, an index out of range and an empty seat all give the same empty result.
    if (room == nullptr || mic < 0 || mic >= kMaxPublicMics || !room->seats[mic])
        return std::nullopt;
    return room->seats[mic]->userId;
}

std::vector<std::int32_t> MicBoard::queue(std::int32_t roomId) const {
    const RoomState* room = findRoom(roomId);
    return room == nullptr ? std::vector<std::int32_t>{} : room->queue;
}

std::uint8_t MicBoard::kindOf(std::int32_t roomId, std::int32_t userId) const {
    const RoomState* room = findRoom(roomId);
    if (room == nullptr || userId == 0) return kNone;
    // The places are searched in turn and the first hit wins, so a member may be in one of them at
    // most. The moves below keep to this by taking him out of one place before putting him in
    // another.
    if (seatOf(*room, userId) >= 0) return kPublic;
    if (const auto found = room->privates.find(userId); found != room->privates.end())
        return found->second;
    if (std::ranges::find(room->queue, userId) != room->queue.end()) return kQueued;
    return kNone;
}

std::vector<MicEntry> MicBoard::entries(std::int32_t roomId) const {
    std::vector<MicEntry> list;
    const RoomState* room = findRoom(roomId);
    if (room == nullptr) return list;
    const auto mediaOf = [&](std::int32_t userId, MicEntry& entry) {
        // If the host does not find the member, his entry stays in the list with a zero endpoint.
        if (const MemberRecord* member = host_.micMember(roomId, userId)) {
            entry.mediaAddress = member->mediaAddress;
            entry.mediaPort = member->mediaPort;
        }
    };
    for (int mic = 0; mic < kMaxPublicMics; ++mic) {
        if (!room->seats[mic]) continue;
        const Seat& seat = *room->seats[mic];
        MicEntry entry{
            UserId{seat.userId}, static_cast<std::int16_t>(mic), kPublic, 0, 0, usedMs(seat),
            seat.allowedMs};
        mediaOf(seat.userId, entry);
        list.push_back(entry);
    }
    for (const auto& [userId, kind] : room->privates) {
        // Private mics have no seat and no time limit, hence index -1 and zero times. Waiting
        // members are not in this list; they go out in the queue record.
        MicEntry entry{UserId{userId}, -1, kind, 0, 0, 0, 0};
        mediaOf(userId, entry);
        list.push_back(entry);
    }
    return list;
}

std::vector<MicRecord> MicBoard::entryRecords(std::int32_t roomId) const {
    std::vector<MicRecord> records;
    // The mic list is added even when empty, the queue only if somebody waits: a newcomer has no
    // old queue to clear, unlike the clients that broadcastState() reaches.
    records.push_back(buildEntryMicList(entries(roomId)));
    const RoomState* room = findRoom(roomId);
    if (room != nullptr && !room->queue.empty()) {
        std::vector<UserId> ids;
        for (const std::int32_t id : room->queue) ids.push_back(UserId{id});
        records.push_back(buildMicQueuePositions(ids));
    }
    return records;
}

// ---- Moves ----

std::uint8_t MicBoard::detach(std::int32_t roomId, RoomState& room, std::int32_t userId,
                              std::string_view nickname, const Initiator& initiator,
                              std::int16_t reason, bool quiet) {
    // Worked out before anything is erased, and returned so that callers can tell whether the
    // queue changed. With kNone nothing has been altered or sent.
    const std::uint8_t kind = kindOf(roomId, userId);
    if (kind == kNone) return kNone;
    std::int16_t index = -1;
    if (kind == kPublic) {
        // Read before the reset, because the announcement still needs the seat number. Those who
        // leave the queue or a private mic are announced with -1.
        index = static_cast<std::int16_t>(seatOf(room, userId));
        room.seats[index].reset();
    } else if (kind == kQueued) {
        std::erase(room.queue, userId);
    } else {
        room.privates.erase(userId);
    }
    // This wipes the mic state in the record, so a caller that needs the former kind must have
    // kept it. The media endpoint stays until the next seat or private mic overwrites it.
    if (MemberRecord* member = host_.micMember(roomId, userId)) {
        member->micState = kNone;
        member->micTimeUsedMs = 0;
        member->micTimeAllowedMs = 0;
        member->queuePosition = -1;
        member->publicMicIndex = -1;
    }
    // A place in the queue was not reported to grants_ as granted, so there is nothing to revoke
    // for it.
    if (kind != kQueued && grants_ != nullptr) grants_->revoked(roomId, userId);
    if (!quiet) {
        host_.broadcastToRoom(roomId,
                              buildMicLeft({initiator.id, initiator.nickname, UserId{userId},
                                            std::string(nickname), index, reason}));
    }
    return kind;
}

void MicBoard::announceTaken(std::int32_t roomId, const MemberRecord& member,
                             const Initiator& initiator, std::uint8_t previous) {
    MicTaken taken;
    taken.memberId = UserId{member.userId};
    taken.memberNickname = member.nickname;
    taken.initiatorId = UserId{initiator.id};
    taken.initiatorNickname = initiator.nickname;
    taken.previousKind = previous;
    // The new state is read from the record, so the caller must have filled it in first; otherwise
    // the room would be told the old kind, seat and times.
    taken.newKind = member.micState;
    taken.publicMicIndex =
        member.micState == kPublic ? static_cast<std::int16_t>(member.publicMicIndex) : -1;
    taken.mediaAddress = member.mediaAddress;
    taken.mediaPort = member.mediaPort;
    taken.timeUsedMs = member.micTimeUsedMs;
    taken.timeAllowedMs = member.micTimeAllowedMs;
    taken.queuePosition = member.queuePosition;
    host_.broadcastToRoom(roomId, buildMicTaken(taken));
}

void MicBoard::grant(std::int32_t roomId, const MemberRecord& member, std::uint8_t kind) {
    // grants_ is told before the member, so the permission is recorded by the time his message
    // leaves. A queued member gets the message without an entry in grants_.
    if (kind != kQueued && grants_ != nullptr) grants_->granted(roomId, member.userId, kind);
    host_.sendToMember(
        roomId, member.userId,
        buildSendingGranted({member.userId, kind, member.mediaAddress, member.mediaPort}));
}

void MicBoard::seatMember(std::int32_t roomId, RoomState& room, MemberRecord& member, int mic,
                          const Initiator& initiator, std::uint8_t previous,
                          const MicRoomRules& rules) {
    constexpr std::int32_t kMinuteMs = 60 * 1000;
    // Turns are limited only where the queue is served automatically; 0 means no limit, and
    // checkTime() skips such seats. A setting of 5 gives 300000 ms, a setting of 0 is raised to
    // one minute, and the upper bound of 600 gives 36000000, which fits in 32 bits.
    const std::int32_t allowed =
        rules.autoQueue ? std::clamp(rules.turnMinutes, 1, 600) * kMinuteMs : 0;
    room.seats[mic] = Seat{member.userId, loop_.tick(), 0, allowed};
    const MediaEndpoint media = mediaFor(roomId, member.userId);
    member.micState = kPublic;
    member.publicMicIndex = mic;
    member.micTimeUsedMs = 0;
    member.micTimeAllowedMs = allowed;
    member.queuePosition = -1;
    member.mediaAddress = media.address;
    member.mediaPort = media.port;
    // The record must be complete by now, since announceTaken() and grant() both read the endpoint
    // from it.
    announceTaken(roomId, member, initiator, previous);
    grant(roomId, member, kPublic);
}

void MicBoard::makePrivate(std::int32_t roomId, RoomState& room, MemberRecord& member,
                           std::uint8_t kind, std::uint8_t previous) {
    // The assignment also covers a change from one private kind to another: take() does not detach
    // in that case, so the old kind is overwritten here and the room learns of it through
    // previous.
    room.privates[member.userId] = kind;
    const MediaEndpoint media = mediaFor(roomId, member.userId);
    member.micState = kind;
    member.publicMicIndex = -1;
    member.micTimeUsedMs = 0;
    member.micTimeAllowedMs = 0;
    member.queuePosition = -1;
    member.mediaAddress = media.address;
    member.mediaPort = media.port;
    announceTaken(roomId, member, {member.userId, member.nickname}, previous);
    grant(roomId, member, kind);
}

void MicBoard::enqueue(std::int32_t roomId, RoomState& room, MemberRecord& member,
                       std::uint8_t previous) {
    room.queue.push_back(member.userId);
    member.micState = kQueued;
    member.publicMicIndex = -1;
    member.micTimeUsedMs = 0;
    member.micTimeAllowedMs = 0;
    // Positions count from 0, so the first to wait gets 0. Later departures shift them, and
    // renumberQueue() brings the records up to date.
    member.queuePosition = static_cast<std::int16_t>(room.queue.size() - 1);
    announceTaken(roomId, member, {member.userId, member.nickname}, previous);
}

bool MicBoard::fillFreeSeats(std::int32_t roomId, RoomState& room, const MicRoomRules& rules) {
    // The result tells the caller whether the queue changed and has to be sent again. Without
    // autoQueue freed seats stay empty until somebody asks for them.
    if (!rules.autoQueue) return false;
    bool moved = false;
    // Each round takes the lowest free seat: with two free seats and 7, 9, 12 waiting, 7 and 9 are
    // seated and 12 becomes the first in the queue.
    for (int mic = freeSeat(room, rules.publicMics); mic >= 0 && !room.queue.empty();
         mic = freeSeat(room, rules.publicMics)) {
        const std::int32_t next = room.queue.front();
        // Removed before the lookup, so a member the host does not find is passed over and cannot
        // stall the loop. moved is set for him as well, since the queue did get shorter.
        room.queue.erase(room.queue.begin());
        moved = true;
        MemberRecord* member = host_.micMember(roomId, next);
        if (member == nullptr) continue;
        seatMember(roomId, room, *member, mic, {next, member->nickname}, kQueued, rules);
    }
    return moved;
}

void MicBoard::renumberQueue(std::int32_t roomId, RoomState& room) {
    for (std::size_t i = 0; i < room.queue.size(); ++i) {
        if (MemberRecord* member = host_.micMember(roomId, room.queue[i]))
            member->queuePosition = static_cast<std::int16_t>(i);
    }
}

void MicBoard::broadcastState(std::int32_t roomId, bool queueChanged) {
    RoomState& room = roomOf(roomId);
    // Done even when queueChanged is false: reorder() passes false because it has already sent the
    // new order, yet the records still need their new positions.
    renumberQueue(roomId, room);
    host_.broadcastToRoom(roomId, buildMicList(entries(roomId)));
    if (!queueChanged) return;
    std::vector<UserId> ids;
    for (const std::int32_t id : room.queue) ids.push_back(UserId{id});
    // Sent even when the queue is empty, so that clients can clear the last waiting member.
    host_.broadcastToRoom(roomId, buildMicQueuePositions(ids));
}

void MicBoard::answerTake(std::int32_t roomId, std::int32_t userId, std::int32_t result) {
    host_.sendToMember(roomId, userId, buildMicRequestAnswer({userId, result}));
}

// ---- Requests ----

void MicBoard::take(std::int32_t roomId, std::int32_t userId, const MicRequest& request) {
    using namespace mic_request_result;
    using namespace mic_left_reason;
    MemberRecord* member = userId != 0 ? host_.micMember(roomId, userId) : nullptr;
    const std::optional<MicRoomRules> rules = host_.micRules(roomId);
    // Without a member record or room rules the request ends without an answer.
    if (member == nullptr || !rules) return;
    RoomState& room = roomOf(roomId);
    const std::uint8_t kind = request.kind;
    // Kept from here on, because detach() clears the state while the announcements still have to
    // name the former kind.
    const std::uint8_t current = kindOf(roomId, userId);
    const Initiator self{userId, member->nickname};

    // Asking for kNone is how a member gives up his mic or his place in the queue.
    if (kind == kNone) {
        if (current == kNone) return answerTake(roomId, userId, kSameState);
        leave(roomId, userId);
        return answerTake(roomId, userId, kGranted);
    }
    if (!mayTake(*member, kind)) return answerTake(roomId, userId, kNoRight);
    // This bar applies to public requests from registered members without a manager level; other
    // types are judged by mayTake() alone.
    if (kind == kPublic && rules->barsRegistered && member->userType == MemberRecord::kRegistered &&
        member->managerLevel < 1)
        return answerTake(roomId, userId, kNoRight);
    if (kind == current) {
        return answerTake(
            roomId, userId,
            isPrivate(kind) ? kSamePrivate : (kind == kQueued ? kAlreadyQueued : kSameState));
    }

    if (kind == kPublic) {
        const int mic = freeSeat(room, rules->publicMics);
        if (mic < 0) {
            if (!rules->autoQueue) return answerTake(roomId, userId, kMicsFullNoQueue);
            if (current == kQueued) return answerTake(roomId, userId, kAlreadyQueued);
            // He gives up the private mic for a place at the end of the queue. The answer
            // kQueuedInstead tells his client that he is waiting and not yet on a mic.
            if (isPrivate(current))
                detach(roomId, room, userId, self.nickname, self, kPrivateForQueue);
            enqueue(roomId, room, *member, current);
            answerTake(roomId, userId, kQueuedInstead);
            return broadcastState(roomId, true);
        }
        if (isPrivate(current))
            detach(roomId, room, userId, self.nickname, self, kPrivateForPublic);
        // Out of the queue the taking itself tells the clients (previous kind 6).
        if (current == kQueued)
            detach(roomId, room, userId, self.nickname, self, mic_left_reason::kOnRequest, true);
        seatMember(roomId, room, *member, mic, self, current, *rules);
        // The queue is sent again only if he came out of it.
        return broadcastState(roomId, current == kQueued);
    }
    if (isPrivate(kind)) {
        if (current == kPublic)
            detach(roomId, room, userId, self.nickname, self, kPublicForPrivate);
        if (current == kQueued)
            detach(roomId, room, userId, self.nickname, self, mic_left_reason::kOnRequest, true);
        // The seat he leaves is offered to the queue before he goes private. If he held no seat or
        // nobody moved up, this is false and gives no reason to send the queue again.
        const bool freed = current == kPublic && fillFreeSeats(roomId, room, *rules);
        makePrivate(roomId, room, *member, kind, current);
        return broadcastState(roomId, current == kQueued || freed);
    }
    // The queue.
    if (current == kPublic) detach(roomId, room, userId, self.nickname, self, kPublicForQueue);
    if (isPrivate(current)) detach(roomId, room, userId, self.nickname, self, kPrivateForQueue);
    // He joins at the end before seats are filled. With autoQueue and one seat, holder 3 asking
    // while 5 waits makes the queue 5, 3, and 5 is seated. Had nobody been waiting, 3 would be
    // seated again with a new turn.
    enqueue(roomId, room, *member, current);
    // Sent before fillFreeSeats(), which may seat him at once: in the other order the queue
    // message would follow the one for the public mic.
    grant(roomId, *member, kQueued);
    fillFreeSeats(roomId, room, *rules);
    broadcastState(roomId, true);
}

void MicBoard::leave(std::int32_t roomId, std::int32_t userId) {
    MemberRecord* member = userId != 0 ? host_.micMember(roomId, userId) : nullptr;
    const std::optional<MicRoomRules> rules = host_.micRules(roomId);
    if (member == nullptr || !rules) return;
    RoomState& room = roomOf(roomId);
    const std::uint8_t kind = detach(roomId, room, userId, member->nickname,
                                     {userId, member->nickname}, mic_left_reason::kOnRequest);
    // He held nothing, so no seat became free and the room has nothing to hear.
    if (kind == kNone) return;
    const bool filled = fillFreeSeats(roomId, room, *rules);
    broadcastState(roomId, kind == kQueued || filled);
}

void MicBoard::gone(std::int32_t roomId, const MemberRecord& member, std::int32_t initiatorId) {
    // The leaver's record is passed in by the caller, so his id and nickname do not depend on the
    // host still finding him; detach() copes with a failed lookup.
    if (member.userId == 0 || kindOf(roomId, member.userId) == kNone) return;
    RoomState& room = roomOf(roomId);
    const std::uint8_t kind = detach(roomId, room, member.userId, member.nickname,
                                     {initiatorId, {}}, mic_left_reason::kConnectionLost);
    const std::optional<MicRoomRules> rules = host_.micRules(roomId);
    // If the room has no rules any more, the leaver is still taken off and the room told, but
    // nobody moves up.
    const bool filled = rules && fillFreeSeats(roomId, room, *rules);
    broadcastState(roomId, kind == kQueued || filled);
}

void MicBoard::putOn(std::int32_t roomId, std::int32_t managerId, std::int32_t memberId) {
    using namespace put_on_mic_result;
    MemberRecord* manager = managerId != 0 ? host_.micMember(roomId, managerId) : nullptr;
    const std::optional<MicRoomRules> rules = host_.micRules(roomId);
    if (manager == nullptr || !rules) return;
    const auto answer = [&](std::int32_t result) {
        host_.sendToMember(roomId, managerId, buildPutOnMicAnswer(result));
    };
    // The checks run from the manager's right to the member's standing, and the first that fails
    // gives the answer.
    if (!hasRight(*manager, kMicOperationRight)) return answer(kNoRight);
    MemberRecord* member = memberId != 0 ? host_.micMember(roomId, memberId) : nullptr;
    if (member == nullptr) return answer(kNoSuchMember);
    if (member->userType == MemberRecord::kGuest) return answer(kGuest);
    if (!outranks(*manager, *member)) return answer(kProtected);
    const std::uint8_t current = kindOf(roomId, memberId);
    if (current == kPublic) return answer(kAlreadyOnPublic);
    RoomState& room = roomOf(roomId);
    // The seat is found before anything is taken away, so with full mics the member keeps his
    // private mic or his place in the queue.
    const int mic = freeSeat(room, rules->publicMics);
    if (mic < 0) return answer(kMicsFull);
    const Initiator by{managerId, manager->nickname};
    if (isPrivate(current))
        detach(roomId, room, memberId, member->nickname, by,
               mic_left_reason::kForcedOffPrivateForPublic);
    // Unlike in take(), leaving the queue is announced here, with a reason of its own and the
    // manager as initiator.
    if (current == kQueued)
        detach(roomId, room, memberId, member->nickname, by, mic_left_reason::kQueuePutOnPublic);
    seatMember(roomId, room, *member, mic, by, current, *rules);
    answer(kDone);
    // No seat needs filling afterwards: the member came from a private mic, from the queue or from
    // neither, so no public seat was freed.
    broadcastState(roomId, current == kQueued);
}

void MicBoard::forceOff(std::int32_t roomId, std::int32_t managerId, std::int32_t memberId) {
    MemberRecord* manager = managerId != 0 ? host_.micMember(roomId, managerId) : nullptr;
    const std::optional<MicRoomRules> rules = host_.micRules(roomId);
    if (manager == nullptr || !rules) return;
    // Results the client does not know show nothing there: nobody to take off.
    constexpr std::int32_t kNothingToDo = 2;
    const auto answer = [&](std::int32_t result) {
        host_.sendToMember(roomId, managerId, buildForceOffMicAnswer(result));
    };
    if (!hasRight(*manager, kMicOperationRight))
        return answer(force_off_mic_result::kLowerLevelsOnly);
    MemberRecord* member = memberId != 0 ? host_.micMember(roomId, memberId) : nullptr;
    if (member == nullptr) return answer(kNothingToDo);
    if (!outranks(*manager, *member)) return answer(force_off_mic_result::kLowerLevelsOnly);
    RoomState& room = roomOf(roomId);
    // Takes the member off a public seat, a private mic or the queue alike.
    const std::uint8_t kind = detach(roomId, room, memberId, member->nickname,
                                     {managerId, manager->nickname}, mic_left_reason::kForcedOff);
    if (kind == kNone) return answer(kNothingToDo);
    answer(force_off_mic_result::kDone);
    const bool filled = fillFreeSeats(roomId, room, *rules);
    // The queue is sent again if he was waiting in it or if somebody moved up into his seat.
    broadcastState(roomId, kind == kQueued || filled);
}

void MicBoard::addTime(std::int32_t roomId, std::int32_t managerId, std::int32_t memberId) {
    using namespace add_mic_time_result;
    MemberRecord* manager = managerId != 0 ? host_.micMember(roomId, managerId) : nullptr;
    if (manager == nullptr) return;
    const auto answer = [&](std::uint8_t result) {
        host_.sendToMember(roomId, managerId, buildAddMicTimeAnswer(result));
    };
    if (!hasRight(*manager, kAddTimeRight)) return answer(kNoRight);
    MemberRecord* member = memberId != 0 ? host_.micMember(roomId, memberId) : nullptr;
    if (member == nullptr) return answer(kNoSuchMember);
    if (!outranks(*manager, *member)) return answer(kNoRight);
    RoomState& room = roomOf(roomId);
    const int mic = seatOf(room, memberId);
    if (mic < 0) return answer(kNotOnPublic);
    Seat& seat = *room.seats[mic];
    // A mic without a limit keeps none.
    if (seat.allowedMs > 0) {
        // The test comes before the addition, because the sum itself could overflow; a limit too
        // close to INT32_MAX ends up exactly there.
        seat.allowedMs =
            seat.allowedMs > INT32_MAX - kAddedTimeMs ? INT32_MAX : seat.allowedMs + kAddedTimeMs;
        // The record holds its own copy of the limit, so both have to change together.
        member->micTimeAllowedMs = seat.allowedMs;
    }
    host_.broadcastToRoom(roomId, buildMicTimeAdded({UserId{memberId}, member->nickname,
                                                     UserId{managerId}, manager->nickname}));
    answer(kDone);
    broadcastState(roomId, false);
}

void MicBoard::reorder(std::int32_t roomId, std::int32_t managerId, const QueueReorder& request) {
    MemberRecord* manager = managerId != 0 ? host_.micMember(roomId, managerId) : nullptr;
    if (manager == nullptr) return;
    constexpr std::uint8_t kRefused = 2;
    const auto answer = [&](std::uint8_t result) {
        host_.sendToMember(roomId, managerId, buildReorderMicQueueAnswer(result));
    };
    if (!hasRight(*manager, kMicOperationRight)) return answer(reorder_mic_queue_result::kNoRight);
    RoomState& room = roomOf(roomId);
    const auto count = static_cast<std::int32_t>(room.queue.size());
    const std::int32_t memberId = idValue(request.memberId);
    const auto found = std::ranges::find(room.queue, memberId);
    // The index is the one the manager saw; a queue that moved since is not guessed at.
    if (found == room.queue.end() || found - room.queue.begin() != request.index)
        return answer(kRefused);
    // The place is kept as a number because the erase below invalidates the iterator.
    const std::int32_t from = request.index;
    std::int32_t to = from;
    switch (static_cast<QueueMove>(request.direction)) {
        case QueueMove::ToTop:
            to = 0;
            break;
        case QueueMove::Up:
            to = from - 1;
            break;
        case QueueMove::Down:
            to = from + 1;
            break;
        case QueueMove::ToBottom:
            to = count - 1;
            break;
        default:
            return answer(kRefused);
    }
    // Moves past either end or to the place he already has are refused: Up from 0 gives -1, and
    // ToTop from 0 gives 0.
    if (to < 0 || to >= count || to == from) return answer(kRefused);
    // to counts in the shortened list, which makes it his final place. In 5, 8, 9, 12, moving 8 to
    // the bottom has from 1 and to 3: erasing leaves 5, 9, 12, and inserting at 3 gives 5, 9, 12,
    // 8.
    room.queue.erase(room.queue.begin() + from);
    room.queue.insert(room.queue.begin() + to, memberId);
    std::vector<UserId> ids;
    for (const std::int32_t id : room.queue) ids.push_back(UserId{id});
    host_.broadcastToRoom(roomId, buildMicQueueReordered({UserId{managerId}, from, UserId{memberId},
                                                          to, request.direction, ids}));
    answer(reorder_mic_queue_result::kDone);
    broadcastState(roomId, false);
}

// ---- Mic time ----

void MicBoard::checkTime() {
    for (auto& [roomId, room] : rooms_) {
        bool changed = false;
        for (int mic = 0; mic < kMaxPublicMics; ++mic) {
            if (!room.seats[mic] || room.seats[mic]->allowedMs <= 0) continue;
            // This refers into the seat that detach() resets, so it must not be used after that
            // call. The user id is passed by value and survives the reset.
            const Seat& seat = *room.seats[mic];
            // A turn ends as soon as the used time reaches the limit, whether or not anybody is
            // waiting.
            if (usedMs(seat) < seat.allowedMs) continue;
            const MemberRecord* member = host_.micMember(roomId, seat.userId);
            // If the host does not find the holder, his seat is still freed and the announcement
            // carries an empty nickname.
            const std::string nickname = member != nullptr ? member->nickname : std::string{};
            detach(roomId, room, seat.userId, nickname, {mic_left::kSystem, {}},
                   mic_left_reason::kTimeUp);
            changed = true;
        }
        if (!changed) continue;
        const std::optional<MicRoomRules> rules = host_.micRules(roomId);
        // Filling waits until all expired seats of the room are empty, so a single broadcast
        // covers the whole change.
        const bool filled = rules && fillFreeSeats(roomId, room, *rules);
        // The mic list goes out even if nobody moved up, since at least one seat was emptied; the
        // queue follows only if it changed.
        broadcastState(roomId, filled);
    }
}

}  // namespace kiv
