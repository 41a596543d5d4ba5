/*
 * Keeps who is present in each room and relays what they do: joins, leaves, chat, phrases and
 * dice. Records arrive through the gate's endpoints, one per line. A join must redeem an admission
 * from RoomGate; later requests pass through sender(), which matches them to the stored member
 * before a handler acts. present_ maps rooms to members and memberTotal_ counts them across rooms,
 * so both must change together, as add() and remove() do. Played members, marked isVirtual, share
 * the table but are sent nothing and do not time out.
 */
#include "server/RoomServer.h"

#include <openssl/rand.h>

#include <algorithm>
#include <ctime>

#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"
#include "protocol/ChatMessages.h"
#include "protocol/Commands.h"
#include "protocol/HallMessages.h"
#include "protocol/RoomMessages.h"
#include "server/ChatPolicy.h"
#include "server/MemberInfoAnswer.h"
#include "server/ServerLog.h"
#include "server/texts.h"
#include "transport/PackUdpWire.h"

namespace kiv {
namespace {

// Registered keys fill the low 32 bits only, so this top bit keeps a guest's key from ever
// equalling one.
constexpr std::uint64_t kGuestFlag = std::uint64_t{1} << 63;

// What a member who comes back within his grace keeps of his place on the mics.
void keepMicPlace(const MemberRecord& from, MemberRecord& to) {
    to.micState = from.micState;
    to.publicMicIndex = from.publicMicIndex;
    to.micTimeUsedMs = from.micTimeUsedMs;
    to.micTimeAllowedMs = from.micTimeAllowedMs;
    to.queuePosition = from.queuePosition;
    to.mediaAddress = from.mediaAddress;
    to.mediaPort = from.mediaPort;
}
constexpr int kDieFaces = 6;

template <typename T>
T randomValue() {
    T value{};
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) return T{1};
    return value;
}

// One fair die: bytes past the last whole multiple of six are drawn again.
std::int32_t throwDie() {
    // 256 % 6 = 4, so the limit is 252 and each face gets exactly 42 byte values. Without the
    // limit, faces 1 to 4 would come up slightly more often.
    constexpr std::uint8_t kFairLimit = 256 - 256 % kDieFaces;
    // Starting at the limit makes the loop draw at least once.
    std::uint8_t value = kFairLimit;
    while (value >= kFairLimit) value = randomValue<std::uint8_t>();
    // Byte 251 gives 251 % 6 + 1 = 6.
    return value % kDieFaces + 1;
}

std::string clockText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Eight characters of HH:MM:SS and the terminator.
    char text[9] = {};
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// Mic place and pictures are not part of the account record and keep their defaults here; onJoin()
// fills in the mic place for a returning member.
MemberRecord memberOf(const OwnUserRecord& user) {
    MemberRecord member;
    member.userId = user.userId;
    member.nickname = user.nickname;
    member.userType = user.userType;
    member.managerLevel = user.memberLevel;
    member.rights = user.rights;
    member.micRights = user.micRights;
    return member;
}

bool hasRight(const MemberRecord& member, int right) {
    // Rights are a bit mask: right 17 is set when the value contains 131072. The unsigned cast
    // keeps the shift well defined for a negative value; right must lie within 0 to 31.
    return (static_cast<std::uint32_t>(member.rights) >> right & 1U) != 0;
}

constexpr int kSeesWhispersRight = 17;

// The cipher adds up to seven bytes of padding and four of length to a record.
constexpr std::size_t kCipherFramingBytes = 11;
// A full member list must fit one message even after encryption. Raising kMembersPerList too far
// stops the build here rather than failing in a crowded room.
static_assert(member_list::kRecords + RoomServer::kMembersPerList * MemberRecord::kBytes +
                  kCipherFramingBytes <=
              packudp::kMaxMessageBytes);

}  // namespace

// Registered members by their id, guests by their address; both keys live in one table.
std::uint64_t RoomServer::keyOf(UserId userId) {
    // The unsigned cast stops sign extension: id -1 becomes 0xFFFFFFFF instead of a key that also
    // has the guest bit set.
    return static_cast<std::uint32_t>(idValue(userId));
}

// Routes are added to endpoints the gate already owns, so this object must be constructed before
// the gate is started. The handlers capture this, and the sweep timer runs from here on.
RoomServer::RoomServer(EventLoop& loop, RoomGate& gate, Accounts& accounts, Rooms& rooms,
                       Bookmarks& bookmarks, RoomOccupancy& occupancy)
    : loop_(loop),
      gate_(gate),
      accounts_(accounts),
      rooms_(rooms),
      bookmarks_(bookmarks),
      occupancy_(occupancy),
      sweep_(loop, [this] { sweepSilent(); }),
      mics_(loop, *this) {
    for (int line = 0; line < RoomGate::kLines; ++line) routeLine(line);
    sweep_.setInterval(kSweepMs);
    sweep_.start();
}

void RoomServer::routeLine(int line) {
    ServerEndpoint& endpoint = gate_.endpoint(line);
    // The lookup result is used unchecked, so a command must be in the command table before it can
    // be routed here.
    const auto lengthOf = [](std::int32_t code) { return findCommand(code)->length; };
    // Only the join needs the line number: it is stored in the member, and later answers find the
    // right endpoint through it.
    endpoint.route(cmd::kJoin, lengthOf(cmd::kJoin),
                   [this, line](const Inbound& in) { onJoin(line, in); });
    endpoint.route(cmd::kKeepAlive, lengthOf(cmd::kKeepAlive),
                   [this](const Inbound& in) { onKeepAlive(in); });
    endpoint.route(cmd::kLeave, lengthOf(cmd::kLeave), [this](const Inbound& in) { onLeave(in); });
    endpoint.route(cmd::kAccountQuery, lengthOf(cmd::kAccountQuery),
                   [this](const Inbound& in) { onAccountQuery(in); });
    endpoint.route(cmd::kMemberInfo, lengthOf(cmd::kMemberInfo),
                   [this](const Inbound& in) { onMemberInfo(in); });
    endpoint.route(cmd::kBookmarkRoom, lengthOf(cmd::kBookmarkRoom),
                   [this](const Inbound& in) { onBookmark(in); });
    endpoint.route(cmd::kChat, lengthOf(cmd::kChat), [this](const Inbound& in) { onChat(in); });
    endpoint.route(cmd::kFunPhrase, lengthOf(cmd::kFunPhrase),
                   [this](const Inbound& in) { onFunPhrase(in); });
    endpoint.route(cmd::kDice, lengthOf(cmd::kDice), [this](const Inbound& in) { onDice(in); });
    routeMics(endpoint);
}

// Turns a granted admission into a present member. The order matters: the earlier entry is read
// and notified before add() overwrites it, and the member is in the table before the list is sent,
// so he finds himself in it. The others hear of him last, and only if he was not already there.
void RoomServer::onJoin(int line, const Inbound& in) {
    const SessionIdentity header = readRoomHeader(in.record);
    // An admission can be taken once, so a repeated join record finds none and is dropped without
    // an answer.
    auto admitted = gate_.takeAdmission(header.userId, header.roomId, header.entryKey, in.address);
    if (!admitted) return;
    const std::uint64_t key = memberKey(header.userId, in);
    RoomMembers& members = present_[header.roomId];
    const auto earlier = members.find(key);
    // Only a newcomer can meet the limit, because someone coming back replaces his own entry. The
    // gate has already counted the newcomer, so he must be taken out of its count again.
    if (earlier == members.end() && memberTotal_ >= kMaxMembers) {
        gate_.leave(header.roomId, admitted->member);
        return;
    }
    // A member who comes back, from his old link or a new one after a lost connection, was
    // present all along for the others: they see no second entry, and he keeps his mic.
    const bool returning = earlier != members.end() && !earlier->second.isVirtual;
    if (earlier != members.end()) displace(header.roomId, earlier->second, in);
    Member member;
    member.record = memberOf(admitted->user);
    // Must run before add(), which overwrites the record that earlier points to.
    if (returning) keepMicPlace(earlier->second.record, member.record);
    member.identity = header;
    // Each join draws new session values, so requests carrying those of an earlier session no
    // longer pass the full check in sender().
    member.identity.sessionKey = randomValue<std::int32_t>();
    member.identity.sessionWord = randomValue<std::int16_t>();
    member.address = in.address;
    member.port = in.port;
    member.line = line;
    // Kept for remove(), which hands it back to the gate so that the same entry is uncounted.
    member.gateKey = admitted->member;
    member.lastHeard = loop_.tick();
    // Until his first accepted line, the pause given to ChatPolicy is measured from the join.
    member.lastChat = member.lastHeard;
    add(header.roomId, key, member);
    sendTo(member,
           buildJoinAnswer({SessionKey{member.identity.sessionKey}, member.identity.sessionWord}));
    // The room window shows the member's coins and score from the start.
    sendAccountFigures(member);
    sendMemberList(member, members);
    for (const MicRecord& mics : mics_.entryRecords(header.roomId)) sendTo(member, mics);
    // He is left out by key, having already received the whole list.
    if (!returning) broadcast(header.roomId, buildMemberEntered(member.record), key);
    logEvent("user " + std::to_string(header.userId) + " joined room " +
             std::to_string(header.roomId));
}

void RoomServer::sendMemberList(const Member& joiner, const RoomMembers& members) {
    std::vector<MemberRecord> list;
    list.reserve(members.size());
    for (const auto& [_, present] : members) list.push_back(present.record);
    const std::span<const MemberRecord> all(list);
    // Sends the list in pieces that each fit one message. If kMembersPerList were 50, 120 members
    // would go out as 50, 50 and 20.
    for (std::size_t first = 0; first < all.size(); first += kMembersPerList)
        sendTo(joiner,
               buildMemberList(all.subspan(first, std::min(kMembersPerList, all.size() - first))));
}

// Deals with the entry a new join is about to replace. It neither erases the entry nor touches
// memberTotal_, because add() then overwrites the same key and the total stays right.
void RoomServer::displace(std::int32_t roomId, const Member& earlier, const Inbound& join) {
    if (earlier.isVirtual) {
        // A real person takes over a played member's id: the gate has counted him as an entrant,
        // so the played count must drop or he would be shown twice.
        occupancy_.leavePlayed(roomId);
        return;
    }
    // The same link joining again is the same session, not a second one.
    if (earlier.address == join.address && earlier.port == join.port) return;
    // Goes to the old link, whose address, port and line are still in the entry at this point.
    sendTo(earlier, buildForcedExit(forced_exit::kLoggedInElsewhere));
    logEvent("user " + std::to_string(earlier.record.userId) + " in room " +
             std::to_string(roomId) + " replaced by a join from elsewhere");
}

void RoomServer::onKeepAlive(const Inbound& in) {
    Member* member = sender(in, true, true);
    if (member == nullptr) return;
    // This is what holds a member in the room: the chat, phrase and dice handlers leave lastHeard
    // alone, and sweepSilent() removes whoever exceeds the grace.
    member->lastHeard = loop_.tick();
    sendTo(*member,
           buildKeepAliveAnswer({member->identity.sessionKey, member->identity.sessionWord}));
}

void RoomServer::onLeave(const Inbound& in) {
    // The full check means a late leave from a replaced session cannot remove the member who has
    // since joined again.
    if (sender(in, true, true) == nullptr) return;
    const SessionIdentity header = readRoomHeader(in.record);
    remove(header.roomId, memberKey(header.userId, in));
}

void RoomServer::onAccountQuery(const Inbound& in) {
    const Member* member = sender(in, false, false);
    if (member == nullptr) return;
    sendAccountFigures(*member);
}

void RoomServer::sendAccountFigures(const Member& member) {
    const auto user = accounts_.find(member.record.userId);
    // Without an account the answer carries zeros, so the query is still answered.
    sendTo(member,
           user ? buildAccountFigures(user->coins, user->score) : buildAccountFigures(0, 0));
}

void RoomServer::onMemberInfo(const Inbound& in) {
    const Member* member = sender(in, true, true);
    if (member == nullptr) return;
    // An unknown id stays unanswered; the client's request tracker tells the user in time.
    // A guest, who has no account to answer for, learns only about members he sits with.
    const std::int32_t asked = idValue(readMemberInfoRequest(in.record));
    // find() knows no id 0, so a guest asking about another guest gets no answer either.
    if (member->record.userId == 0 && find(member->identity.roomId, asked) == nullptr) return;
    const auto user = accounts_.find(asked);
    if (user) sendTo(*member, buildMemberInfoAnswer(memberInfoOf(*user)));
}

void RoomServer::onBookmark(const Inbound& in) {
    const Member* member = sender(in, true, true);
    if (member == nullptr) return;
    const std::int32_t roomId = member->identity.roomId;
    const bool stored = bookmarks_.add(member->record.userId, roomId);
    // The answer goes out whether or not the bookmark was stored, and says which.
    sendTo(*member, buildBookmarkAnswer({RoomId{roomId}, stored}));
}

// Runs a line through its checks, then relays it. Refusals by member type and a missing target are
// answered; an unreadable line, an unknown room, a line too soon and an unacceptable picture name
// are dropped silently.
void RoomServer::onChat(const Inbound& in) {
    Member* member = sender(in, true, true);
    if (member == nullptr) return;
    std::optional<RelayedChat> line = readChatRequest(in.record);
    if (!line) return;
    const std::int32_t roomId = member->identity.roomId;
    const auto room = rooms_.find(roomId);
    if (!room) return;
    const ChatVerdict verdict = ChatPolicy::judge(member->record, *room, line->whisper,
                                                  ticksSince(loop_.tick(), member->lastChat));
    if (verdict == ChatVerdict::BelowPublicMinimum || verdict == ChatVerdict::BelowPrivateMinimum) {
        sendTo(*member,
               buildChatRefused(UserId{line->targetId}, verdict == ChatVerdict::BelowPublicMinimum
                                                            ? ChatRefusalReason::PublicType
                                                            : ChatRefusalReason::PrivateType));
        return;
    }
    // The client keeps the pause itself and has no text for this refusal; a line that comes
    // too soon is from a client that does not, and is dropped.
    if (verdict == ChatVerdict::TooSoon) return;
    const Member* target = line->targetId != 0 ? find(roomId, line->targetId) : nullptr;
    // A whisper to id 0 is refused here as well. That guarantees a target for every whisper, which
    // the dereference in the relayWhisper() call relies on.
    if ((line->targetId != 0 || line->whisper) && target == nullptr) {
        sendTo(*member, buildChatRefused(UserId{line->targetId}, ChatRefusalReason::TargetGone));
        return;
    }
    // Picture names become file paths on every client that shows the line.
    if (!staysInFolder(line->speakerPicture) || !staysInFolder(line->targetPicture)) return;
    // Set only once every check has passed, so a refused line does not restart the pause.
    member->lastChat = loop_.tick();
    // What the server knows it fills itself: names from its records, the time from its clock.
    line->speakerName = member->record.nickname;
    line->targetName = target != nullptr ? target->record.nickname : std::string(kEveryone);
    if (target == nullptr) line->targetPicture.clear();
    line->timeText = clockText();
    if (line->whisper) return relayWhisper(roomId, *member, *target, *line);
    broadcast(roomId, buildPublicChatRelay(*line));
}

void RoomServer::relayWhisper(std::int32_t roomId, const Member& speaker, const Member& target,
                              const RelayedChat& line) {
    // The speaker's own panel has shown the line already.
    const std::vector<std::uint8_t> relay = buildPrivateChatRelay(line);
    // Speaker and target are recognised by their address in memory, so both must be references
    // into present_ and not copies. Holders of the whisper right receive the line besides the
    // target.
    for (const auto& [_, present] : present_[roomId]) {
        if (&present == &speaker) continue;
        if (&present == &target || hasRight(present.record, kSeesWhispersRight))
            sendTo(present, relay);
    }
}

void RoomServer::onFunPhrase(const Inbound& in) {
    const Member* member = sender(in, true, true);
    if (member == nullptr) return;
    const FunPhraseRequest request = readFunPhraseRequest(in.record);
    const std::int32_t targetId = idValue(request.userIdTo);
    const std::int32_t roomId = member->identity.roomId;
    const Member* target = targetId != 0 ? find(roomId, targetId) : nullptr;
    // Id 0 addresses the whole room and is also every guest's own id. Without the second test, a
    // guest's phrase to everyone would be refused as one to himself.
    if (targetId == member->record.userId && targetId != 0) {
        sendTo(*member, buildFunPhraseAnswer(FunPhraseResult::ToSelf, request.userIdTo));
        return;
    }
    if (targetId != 0 && target == nullptr) {
        sendTo(*member, buildFunPhraseAnswer(FunPhraseResult::ReceiverGone, request.userIdTo));
        return;
    }
    sendTo(*member, buildFunPhraseAnswer(FunPhraseResult::Delivered, request.userIdTo));
    deliverPhrase(roomId, *member, target, request.phraseNo);
}

void RoomServer::deliverPhrase(std::int32_t roomId, const Member& sender, const Member* target,
                               std::int32_t phraseNo) {
    FunPhraseDelivery delivery;
    delivery.senderId = sender.record.userId;
    delivery.senderName = sender.record.nickname;
    delivery.senderPicture = sender.record.levelPicture;
    // With no target the fields keep their defaults. The whole room receives the phrase even when
    // it names one member.
    if (target != nullptr) {
        delivery.targetId = target->record.userId;
        delivery.targetName = target->record.nickname;
        delivery.targetPicture = target->record.levelPicture;
    }
    delivery.phraseNo = phraseNo;
    broadcast(roomId, buildFunPhraseDelivery(delivery, clockText()));
}

void RoomServer::onDice(const Inbound& in) {
    const Member* member = sender(in, true, false);
    if (member != nullptr) deliverDice(member->identity.roomId, *member);
}

void RoomServer::deliverDice(std::int32_t roomId, const Member& thrower) {
    // The dice are thrown once, on the server, and a single record carries the result, so the
    // whole room sees the same throw.
    broadcast(roomId, buildDiceThrown(UserId{thrower.record.userId}, thrower.record.nickname,
                                      throwDie(), throwDie()));
}

void RoomServer::sweepSilent() {
    const Tick now = loop_.tick();
    // Collected first and removed afterwards, because remove() erases from the very maps this loop
    // walks.
    std::vector<std::pair<std::int32_t, std::uint64_t>> silent;
    for (const auto& [roomId, members] : present_) {
        for (const auto& [key, member] : members) {
            // Played members send no keep-alives and would otherwise all be swept. Silence of
            // exactly graceMs_ is still allowed.
            if (!member.isVirtual && ticksSince(now, member.lastHeard) > graceMs_)
                silent.emplace_back(roomId, key);
        }
    }
    for (const auto& [roomId, key] : silent) remove(roomId, key);
}

void RoomServer::leaveAll(std::int32_t userId) {
    // Guests share id 0, so it cannot name one of them.
    if (userId == 0) return;
    std::vector<std::int32_t> rooms;
    for (const auto& [roomId, members] : present_) {
        const auto found = members.find(keyOf(UserId{userId}));
        // A played member under this id is not part of the user's session and stays. As in the
        // sweep, rooms are collected before remove() changes the map.
        if (found != members.end() && !found->second.isVirtual) rooms.push_back(roomId);
    }
    for (const std::int32_t roomId : rooms) remove(roomId, keyOf(UserId{userId}));
}

// Only sends the notice. The member stays present until he leaves, is taken out by leaveAll() or
// falls silent.
void RoomServer::loggedInElsewhere(std::int32_t userId) {
    if (userId == 0) return;
    const auto exit = buildForcedExit(forced_exit::kLoggedInElsewhere);
    for (const auto& [roomId, members] : present_) {
        const auto found = members.find(keyOf(UserId{userId}));
        if (found != members.end()) sendTo(found->second, exit);
    }
}

// Room 0 means every room. The result is the number of members the record was sent to, not of
// confirmed deliveries.
std::size_t RoomServer::announce(std::int32_t roomId, std::string_view text) {
    return sendToRooms(roomId, buildSystemAnnouncement(text));
}

std::size_t RoomServer::noticeRestart(std::int32_t roomId, std::string_view reason) {
    return sendToRooms(roomId, buildRestartNotice(reason));
}

bool RoomServer::addVirtualMember(std::int32_t roomId, const MemberRecord& member) {
    // An id already in the room, played or real, is refused: add() would overwrite that entry
    // without settling its count.
    if (member.userId == 0 || memberTotal_ >= kMaxMembers || find(roomId, member.userId))
        return false;
    Member present;
    present.record = member;
    present.identity.userId = member.userId;
    present.identity.roomId = roomId;
    present.isVirtual = true;
    const std::uint64_t key = keyOf(UserId{member.userId});
    add(roomId, key, present);
    // Counted as played, so he is shown in the room without using up a place for an entrant.
    occupancy_.enterPlayed(roomId);
    broadcast(roomId, buildMemberEntered(member), key);
    return true;
}

void RoomServer::sayAs(std::int32_t roomId, std::int32_t userId, std::string_view text) {
    const Member* member = find(roomId, userId);
    // Only played members can be spoken for, so a real member never appears to say what he did
    // not. The line skips ChatPolicy and its pause.
    if (member == nullptr || !member->isVirtual) return;
    RelayedChat line;
    line.speakerId = userId;
    line.speakerName = member->record.nickname;
    line.speakerPicture = member->record.levelPicture;
    line.targetName = kEveryone;
    line.timeText = clockText();
    line.text = std::string(text);
    broadcast(roomId, buildPublicChatRelay(line));
}

void RoomServer::throwDiceAs(std::int32_t roomId, std::int32_t userId) {
    const Member* member = find(roomId, userId);
    if (member != nullptr && member->isVirtual) deliverDice(roomId, *member);
}

void RoomServer::sendPhraseAs(std::int32_t roomId, std::int32_t userId, std::int32_t targetId,
                              std::int32_t phraseNo) {
    const Member* member = find(roomId, userId);
    // A phrase to himself or to an absent target is dropped, as there is no client to send a
    // refusal to.
    if (member == nullptr || !member->isVirtual || targetId == userId) return;
    const Member* target = targetId != 0 ? find(roomId, targetId) : nullptr;
    if (targetId != 0 && target == nullptr) return;
    deliverPhrase(roomId, *member, target, phraseNo);
}

// Counts members who have joined, played ones included. Someone admitted by the gate who has not
// joined yet is missing here, though RoomOccupancy may already count him.
std::size_t RoomServer::memberCount(std::int32_t roomId) const {
    const auto found = present_.find(roomId);
    return found == present_.end() ? 0 : found->second.size();
}

bool RoomServer::shareRoom(std::int32_t userId, std::int32_t otherId) const {
    if (userId == 0 || otherId == 0) return false;
    const std::uint64_t one = keyOf(UserId{userId});
    const std::uint64_t other = keyOf(UserId{otherId});
    // Played members count as present too. The same id given twice is true once that member is in
    // some room.
    return std::any_of(present_.begin(), present_.end(), [&](const auto& room) {
        return room.second.contains(one) && room.second.contains(other);
    });
}

bool RoomServer::isPresent(std::int32_t roomId, std::int32_t userId) const {
    if (userId == 0) return false;
    const auto room = present_.find(roomId);
    return room != present_.end() && room->second.contains(keyOf(UserId{userId}));
}

// Finds the member a request comes from, or null, on which the handlers drop it. Room, user,
// address and port must always match; entryKey and keys add the entry key and the session values.
// The pointer leads into present_ and must not be used after the member is removed.
RoomServer::Member* RoomServer::sender(const Inbound& in, bool entryKey, bool keys) {
    const SessionIdentity header = readRoomHeader(in.record);
    const auto room = present_.find(header.roomId);
    if (room == present_.end()) return nullptr;
    const auto found = room->second.find(memberKey(header.userId, in));
    if (found == room->second.end()) return nullptr;
    Member& member = found->second;
    // A played member has no link, so no incoming record can speak for him.
    if (member.isVirtual || member.address != in.address || member.port != in.port) return nullptr;
    if (entryKey && header.entryKey != member.identity.entryKey) return nullptr;
    if (keys && (header.sessionKey != member.identity.sessionKey ||
                 header.sessionWord != member.identity.sessionWord))
        return nullptr;
    return &member;
}

// Looks up registered and played members by id. Guests all carry id 0 and are never found this
// way, so they cannot be addressed one by one.
RoomServer::Member* RoomServer::find(std::int32_t roomId, std::int32_t userId) {
    if (userId == 0) return nullptr;
    const auto room = present_.find(roomId);
    if (room == present_.end()) return nullptr;
    const auto found = room->second.find(keyOf(UserId{userId}));
    return found == room->second.end() ? nullptr : &found->second;
}

std::uint64_t RoomServer::memberKey(std::int32_t userId, const Inbound& in) const {
    if (userId != 0) return keyOf(UserId{userId});
    // Address and port fill the low 48 bits side by side: address 1 with port 2 gives
    // 0x8000000000010002. Two guests behind one address thus stay apart by port.
    return kGuestFlag | (std::uint64_t{in.address} << 16) | in.port;
}

void RoomServer::add(std::int32_t roomId, std::uint64_t key, Member member) {
    auto [slot, added] = present_[roomId].insert_or_assign(key, std::move(member));
    // Replacing an entry leaves the total alone, so a rejoin does not count twice.
    if (added) ++memberTotal_;
}

// The way out for leaving, silent and logged-out members. An absent room or member is ignored, so
// a second removal changes no count.
void RoomServer::remove(std::int32_t roomId, std::uint64_t key) {
    const auto room = present_.find(roomId);
    if (room == present_.end()) return;
    const auto found = room->second.find(key);
    if (found == room->second.end()) return;
    // Moved out before the erase, since the gate, the mics and the notice below still need his
    // data.
    const Member gone = std::move(found->second);
    room->second.erase(found);
    --memberTotal_;
    // If he was the last one, the room goes too, and the broadcast below finds nobody to tell.
    if (room->second.empty()) present_.erase(room);
    if (gone.isVirtual) {
        // Each kind is uncounted where it was counted: played members here, entrants by the gate
        // under the key from their admission.
        occupancy_.leavePlayed(roomId);
    } else {
        gate_.leave(roomId, gone.gateKey);
        // Each line has its own endpoint, so the peer must be forgotten on the one he joined
        // through.
        gate_.endpoint(gone.line).forgetPeer(gone.address, gone.port);
    }
    mics_.gone(roomId, gone.record);
    broadcast(roomId, buildMemberLeft(UserId{gone.record.userId}, gone.record.nickname));
    logEvent("user " + std::to_string(gone.record.userId) + " left room " + std::to_string(roomId));
}

std::size_t RoomServer::sendToRooms(std::int32_t roomId, std::span<const std::uint8_t> record) {
    std::size_t sent = 0;
    for (const auto& [id, members] : present_) {
        if (roomId != 0 && id != roomId) continue;
        for (const auto& [_, member] : members) {
            // sendTo() would skip him anyway; the test here keeps him out of the returned count.
            if (member.isVirtual) continue;
            sendTo(member, record);
            ++sent;
        }
    }
    return sent;
}

void RoomServer::sendTo(const Member& member, std::span<const std::uint8_t> record) {
    // Played members have no address or line of their own, so callers can send to a whole room
    // without sorting them out.
    if (member.isVirtual) return;
    gate_.endpoint(member.line).send(member.address, member.port, record);
}

void RoomServer::broadcast(std::int32_t roomId, std::span<const std::uint8_t> record,
                           std::uint64_t except) {
    const auto room = present_.find(roomId);
    if (room == present_.end()) return;
    for (const auto& [key, member] : room->second) {
        // An except of 0 leaves nobody out. No member has that key: id 0 belongs to guests, and
        // their keys carry the guest bit.
        if (key != except || except == 0) sendTo(member, record);
    }
}

}  // namespace kiv
