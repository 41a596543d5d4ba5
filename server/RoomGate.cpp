#include "server/RoomGate.h"

#include <openssl/rand.h>

#include "server/HallServer.h"
#include "server/RoomEntryRules.h"
#include "server/ServerLog.h"
#include "server/texts.h"
#include "protocol/Commands.h"

namespace kiv {
namespace {

constexpr std::uint64_t kGuestFlag = std::uint64_t{1} << 63;

RoomDescriptor describe(const Room& room) {
    RoomDescriptor d;
    d.roomId = room.id;
    d.name = room.name;
    d.kind = static_cast<std::int16_t>(room.kind);
    d.networkLine = static_cast<std::int16_t>(room.networkLine);
    d.note = room.note;
    d.publicMics = static_cast<std::int16_t>(room.publicMicCount);
    d.giftIntervalMs = room.giftIntervalMs;
    d.giftsPerStep = room.giftsPerStep;
    d.publicChatMinType = static_cast<std::int16_t>(room.lowestPublicChatType);
    d.privateChatMinType = static_cast<std::int16_t>(room.lowestPrivateChatType);
    d.publicMicBarsRegistered = room.registeredBarredFromMic ? 1 : 0;
    for (std::size_t i = 0; i < d.links.size(); ++i) d.links[i] = {room.links[i].name, room.links[i].address};
    d.welcome = room.welcomeTexts;
    d.chatIntervalSeconds = room.chatIntervalSeconds;
    d.welcomeStyle = room.welcomeStyle;
    d.giftOpensConfirmMic = room.giftConfirmation ? 1 : 0;
    return d;
}

std::int32_t newEntryKey() {
    std::int32_t key = 0;
    while (key == 0) {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&key), sizeof key) != 1) return 1;
    }
    return key;
}

}  // namespace

RoomGate::RoomGate(EventLoop& loop, const TEncrypt& cipher, AnswerBudget& budget,
                   Accounts& accounts, Rooms& rooms, const HallSessions& sessions,
                   RoomOccupancy& occupancy)
    : accounts_(accounts), rooms_(rooms), sessions_(sessions), occupancy_(occupancy) {
    for (auto& endpoint : endpoints_) {
        endpoint = std::make_unique<ServerEndpoint>(loop, cipher, budget);
        ServerEndpoint& self = *endpoint;
        endpoint->route(cmd::kEnterRoom, enter_room_request::kBytes,
                        [this, &self](const Inbound& in) { onEnterRoom(self, in); });
    }
}

void RoomGate::start(std::uint32_t localAddress, const std::array<std::uint16_t, kLines>& ports) {
    for (int line = 0; line < kLines; ++line) endpoints_[line]->start(localAddress, ports[line]);
}

void RoomGate::stop() {
    for (auto& endpoint : endpoints_) endpoint->stop();
}

std::uint16_t RoomGate::boundPort(int line) const {
    return line >= 0 && line < kLines ? endpoints_[line]->boundPort() : 0;
}

void RoomGate::leaveAll(std::int32_t userId) {
    for (auto& [roomId, members] : members_) {
        if (members.erase(static_cast<std::uint64_t>(userId)) != 0) occupancy_.leave(roomId);
    }
}

std::optional<RoomGate::Admitted> RoomGate::takeAdmission(std::int32_t userId,
                                                         std::int32_t roomId,
                                                         std::int32_t entryKey,
                                                         std::uint32_t address) {
    const auto found = admissions_.find({userId, roomId, entryKey});
    if (found == admissions_.end() || found->second.address != address) return std::nullopt;
    Admitted admitted = std::move(found->second);
    admissions_.erase(found);
    return admitted;
}

void RoomGate::leave(std::int32_t roomId, std::uint64_t member) {
    const auto inside = members_.find(roomId);
    if (inside != members_.end() && inside->second.erase(member) != 0) occupancy_.leave(roomId);
}

void RoomGate::remember(std::int32_t roomId, const OwnUserRecord& user, const Inbound& in,
                        std::uint64_t member) {
    const AdmissionKey key{user.userId, roomId, user.entryKey};
    // Stale keys in the order are skipped: their admission was taken already.
    while (admissions_.size() >= kMaxAdmissions && !admissionOrder_.empty()) {
        admissions_.erase(admissionOrder_.front());
        admissionOrder_.pop_front();
    }
    if (admissionOrder_.size() >= 2 * kMaxAdmissions) {
        std::erase_if(admissionOrder_,
                      [this](const AdmissionKey& k) { return !admissions_.contains(k); });
    }
    admissions_[key] = Admitted{user, in.address, member};
    admissionOrder_.push_back(key);
}

void RoomGate::onEnterRoom(ServerEndpoint& endpoint, const Inbound& in) {
    const EnterRoomRequest request = readEnterRoomRequest(in.record);
    const auto room = rooms_.find(request.roomId);
    if (!room) {
        refuse(endpoint, in, request.roomId, kEnterNoSuchRoom);
        return;
    }
    Admission admission = admit(in, request);
    if (!admission.refusal.empty()) {
        refuse(endpoint, in, request.roomId, admission.refusal);
        return;
    }
    const std::uint64_t member = memberKey(admission.userId, in);
    const auto inside = members_.find(room->id);
    const bool alreadyInside = inside != members_.end() && inside->second.contains(member);
    const std::string_view refusal =
        entryRefusal(*room, admission.entrant, occupancy_.entrantCount(room->id), alreadyInside,
                     rooms_.checkPassword(room->id, request.roomPassword));
    if (!refusal.empty()) {
        refuse(endpoint, in, request.roomId, refusal);
        return;
    }
    join(room->id, member);
    logEvent("user " + std::to_string(admission.userId) + " entered room " +
             std::to_string(room->id));
    EnterRoomAnswer answer;
    answer.roomId = room->id;
    answer.room = describe(*room);
    answer.user = admission.user;
    answer.user.entryKey = newEntryKey();
    remember(room->id, answer.user, in, member);
    endpoint.reply(in, buildEnterRoomAnswer(answer));
}

RoomGate::Admission RoomGate::admit(const Inbound& in, const EnterRoomRequest& request) {
    Admission admission;
    admission.userId = request.userId;
    if (request.userId == 0) {
        if (!sessions_.hasGuestAt(in.address)) admission.refusal = kEnterNotLoggedIn;
        admission.user.nickname = std::string(kGuestNickname);
        admission.user.userType = 1;
        return admission;
    }
    const HallSessionRecord* session = sessions_.find(request.userId);
    const auto user = accounts_.find(request.userId);
    if (session == nullptr || session->address != in.address || !user) {
        admission.refusal = kEnterNotLoggedIn;
        return admission;
    }
    if (!accounts_.verifyPassword(request.userId, request.passwordDigest)) {
        admission.refusal = kEnterWrongPassword;
        return admission;
    }
    admission.entrant = Entrant{user->standing.userType, user->coins};
    OwnUserRecord& own = admission.user;
    own.userId = user->id;
    own.nickname = user->profile.nickname;
    own.passwordDigest = request.passwordDigest;
    own.rights = static_cast<std::int32_t>(user->standing.rights);
    own.micRights = static_cast<std::int32_t>(user->standing.micRights);
    own.userType = static_cast<std::int16_t>(user->standing.userType);
    own.memberLevel = static_cast<std::int16_t>(user->standing.memberLevel);
    own.sessionKey = session->sessionKey;
    own.sessionWord = session->sessionWord;
    return admission;
}

void RoomGate::refuse(ServerEndpoint& endpoint, const Inbound& in, std::int32_t roomId,
                      std::string_view refusal) {
    logEvent("entry into room " + std::to_string(roomId) + " refused from " +
             endpointText(in.address, in.port));
    EnterRoomAnswer answer;
    answer.roomId = roomId;
    answer.refusal = std::string(refusal);
    HallRecord record = buildEnterRoomAnswer(answer);
    // A refusal carries no room: sending the empty descriptor would only make the server a
    // better amplifier. The client reads missing bytes as zero.
    record.resize(enter_room_answer::kDescriptor);
    endpoint.reply(in, record);
}

std::uint64_t RoomGate::memberKey(std::int32_t userId, const Inbound& in) {
    if (userId != 0) return static_cast<std::uint64_t>(userId);
    return kGuestFlag | (std::uint64_t{in.address} << 16) | in.port;
}

void RoomGate::join(std::int32_t roomId, std::uint64_t member) {
    if (members_[roomId].insert(member).second) occupancy_.enter(roomId);
}

}  // namespace kiv
