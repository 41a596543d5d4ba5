/*
 * Answers requests to enter rooms and hands out admissions that a later join redeems. A request is
 * checked against the hall session first; if the room has a password, a worker thread hashes it
 * and the rest continues on the loop. There the room's rules are applied, a seat is taken and the
 * reply carries a fresh entry key. An admission can be redeemed once; one left unredeemed expires
 * and gives its seat back. members_ holds who is in which room, and occupancy_ is told when that
 * set gains or loses someone.
 */
#include "server/RoomGate.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "protocol/Commands.h"
#include "server/HallServer.h"
#include "server/PasswordVerifier.h"
#include "server/RoomEntryRules.h"
#include "server/ServerLog.h"
#include "server/texts.h"

namespace kiv {
namespace {

// The top bit marks guest keys, so none can equal the key of a member with a positive id.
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
    // The descriptor sets the count, so room.links must have at least as many entries as d.links.
    for (std::size_t i = 0; i < d.links.size(); ++i)
        d.links[i] = {room.links[i].name, room.links[i].address};
    d.welcome = room.welcomeTexts;
    d.chatIntervalSeconds = room.chatIntervalSeconds;
    d.welcomeStyle = room.welcomeStyle;
    d.giftOpensConfirmMic = room.giftConfirmation ? 1 : 0;
    return d;
}

std::int32_t newEntryKey() {
    std::int32_t key = 0;
    // Zero means "not drawn yet", so a drawn zero is drawn again and no entry key is ever 0.
    while (key == 0) {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&key), sizeof key) != 1) return 1;
    }
    return key;
}

}  // namespace

RoomGate::RoomGate(EventLoop& loop, const TEncrypt& cipher, AnswerBudget& budget,
                   Accounts& accounts, Rooms& rooms, HallSessions& sessions,
                   RoomOccupancy& occupancy, PasswordWorkers& workers)
    : loop_(loop),
      workers_(workers),
      accounts_(accounts),
      rooms_(rooms),
      sessions_(sessions),
      occupancy_(occupancy),
      admissionSweep_(loop, [this] { expireAdmissions(); }) {
    admissionSweep_.setInterval(kAdmissionSweepMs);
    for (auto& endpoint : endpoints_) {
        endpoint = std::make_unique<ServerEndpoint>(loop, cipher, budget);
        // The handler keeps the endpoint the request arrived on, so the answer goes out on the
        // same line. The reference stays good because the endpoint lives behind its own pointer.
        ServerEndpoint& self = *endpoint;
        endpoint->route(cmd::kEnterRoom, enter_room_request::kBytes,
                        [this, &self](const Inbound& in) { onEnterRoom(self, in); });
    }
}

void RoomGate::start(std::uint32_t localAddress, const std::array<std::uint16_t, kLines>& ports) {
    for (int line = 0; line < kLines; ++line) endpoints_[line]->start(localAddress, ports[line]);
    admissionSweep_.start();
}

void RoomGate::stop() {
    admissionSweep_.stop();
    for (auto& endpoint : endpoints_) endpoint->stop();
}

std::uint16_t RoomGate::boundPort(int line) const {
    return line >= 0 && line < kLines ? endpoints_[line]->boundPort() : 0;
}

// A member can be inside several rooms, so each one is searched. Admissions he has not redeemed
// stay in admissions_.
void RoomGate::leaveAll(std::int32_t userId) {
    for (auto& [roomId, members] : members_) {
        if (members.erase(static_cast<std::uint64_t>(userId)) != 0) occupancy_.leave(roomId);
    }
}

std::optional<RoomGate::Admitted> RoomGate::takeAdmission(std::int32_t userId, std::int32_t roomId,
                                                          std::int32_t entryKey,
                                                          std::uint32_t address) {
    const auto found = admissions_.find({userId, roomId, entryKey});
    // The join must come from the address that made the entry. A mismatch leaves the admission in
    // place for its owner.
    if (found == admissions_.end() || found->second.address != address) return std::nullopt;
    Admitted admitted = std::move(found->second);
    // Erasing makes the key good for one join. members_ is not touched, so the member keeps his
    // seat, and the key left in admissionOrder_ is skipped later.
    admissions_.erase(found);
    return admitted;
}

// An admission that goes unjoined gives its seat back, unless a later entry of the same member
// still waits for its join: that one holds the seat from now on.
void RoomGate::dropAdmission(std::map<AdmissionKey, Admitted>::iterator admission) {
    // Key and value are taken out before the erase, since both go with the map node and are needed
    // below.
    const auto [userId, roomId, key] = admission->first;
    const Admitted gone = std::move(admission->second);
    admissions_.erase(admission);
    // An entry made while the member was already inside took no new seat, so it has none to
    // return.
    if (!gone.seated) return;
    // Say a member enters twice before joining: the first admission is seated, the second is not.
    // When the first expires the second becomes the seated one, and only its own expiry frees the
    // seat.
    for (auto& [otherKey, other] : admissions_) {
        if (std::get<1>(otherKey) == roomId && other.member == gone.member) {
            other.seated = true;
            return;
        }
    }
    leave(roomId, gone.member);
}

void RoomGate::expireAdmissions() {
    const Tick now = loop_.tick();
    while (!admissionOrder_.empty()) {
        const auto found = admissions_.find(admissionOrder_.front());
        if (found != admissions_.end()) {
            // Keys are queued in the order they were granted, so the first admission still young
            // enough ends the sweep.
            if (ticksSince(now, found->second.granted) < kAdmissionMs) break;
            dropAdmission(found);
        }
        admissionOrder_.pop_front();
    }
}

void RoomGate::leave(std::int32_t roomId, std::uint64_t member) {
    const auto inside = members_.find(roomId);
    // Occupancy changes only if the member was really in the set, so leaving twice counts once.
    if (inside != members_.end() && inside->second.erase(member) != 0) occupancy_.leave(roomId);
}

void RoomGate::remember(std::int32_t roomId, const OwnUserRecord& user, const Inbound& in,
                        std::uint64_t member, bool seated) {
    const AdmissionKey key{user.userId, roomId, user.entryKey};
    // Stale keys in the order are skipped: their admission was taken already.
    while (admissions_.size() >= kMaxAdmissions && !admissionOrder_.empty()) {
        // At the limit the oldest admission makes way for the new one, and dropping it also
        // settles its seat.
        const auto oldest = admissions_.find(admissionOrder_.front());
        if (oldest != admissions_.end()) dropAdmission(oldest);
        admissionOrder_.pop_front();
    }
    // Redeemed keys stay in the order until they reach the front, so it can outgrow the map. By
    // now fewer than kMaxAdmissions are live, so this clears about half of the queue or more.
    if (admissionOrder_.size() >= 2 * kMaxAdmissions) {
        std::erase_if(admissionOrder_,
                      [this](const AdmissionKey& k) { return !admissions_.contains(k); });
    }
    admissions_[key] = Admitted{user, in.address, member, loop_.tick(), seated};
    admissionOrder_.push_back(key);
}

void RoomGate::onEnterRoom(ServerEndpoint& endpoint, const Inbound& in) {
    const EnterRoomRequest request = readEnterRoomRequest(in.record);
    // No value means there is no such room; an empty verifier means a room without a password,
    // which skips the hashing below.
    const auto verifier = rooms_.passwordVerifier(request.roomId);
    if (!verifier) {
        refuse(endpoint, in, request.roomId, kEnterNoSuchRoom);
        return;
    }
    // Done before any password work, so that only a member with a valid session or a guest who may
    // enter can cost a worker a hash.
    Admission admission = admit(in, request);
    if (!admission.refusal.empty()) {
        refuse(endpoint, in, request.roomId, admission.refusal);
        return;
    }
    if (verifier->empty()) {
        finishEntry(endpoint, in, request, std::move(admission), true);
        return;
    }
    // Room passwords are short; guessing them is limited per member and room.
    // Guests are counted by address: a new port must not buy new guesses.
    const std::uint64_t guesser =
        (std::uint64_t{static_cast<std::uint32_t>(request.roomId)} << 32) |
        (admission.userId != 0 ? static_cast<std::uint32_t>(admission.userId)
                               : kGuestFlag | in.address);
    // The key has the room in its upper half and the member id or guest address in its lower: room
    // 7 and member 42 give 7 * 2^32 + 42 = 30064771114. Testing it before the job is queued spares
    // the hash for a blocked guesser.
    if (roomPasswords_.blocked(guesser, loop_.tick())) {
        refuse(endpoint, in, request.roomId, kEnterTooManyTries);
        return;
    }
    // The job runs on a worker and uses only its own copies; the try counter, rooms and sessions
    // wait for the returned step, which runs on the loop. Both capture this and the endpoint by
    // reference, so the workers must be stopped before the gate is destroyed.
    const bool queued =
        workers_.submit([this, &endpoint, in, request, admission, verifier = *verifier,
                         guesser]() mutable -> PasswordWorkers::Finish {
            const bool matched = checkPasswordVerifier(verifier, request.roomPassword);
            return [this, &endpoint, in, request, admission = std::move(admission), matched,
                    guesser]() mutable {
                // Only failures are counted, so entering with the right password uses up no tries.
                if (!matched) roomPasswords_.record(guesser, loop_.tick());
                finishEntry(endpoint, in, request, std::move(admission), matched);
            };
        });
    // The queue is full or the workers are stopping. No step will follow, so the answer has to go
    // out here.
    if (!queued) refuse(endpoint, in, request.roomId, kEnterBusy);
}

void RoomGate::finishEntry(ServerEndpoint& endpoint, const Inbound& in,
                           const EnterRoomRequest& request, Admission admission,
                           bool passwordMatched) {
    // Looked up afresh, because the room may have changed or gone while the password was hashed.
    // The entrant's type and coins are still those that admit() read.
    const auto room = rooms_.find(request.roomId);
    if (!room) {
        refuse(endpoint, in, request.roomId, kEnterNoSuchRoom);
        return;
    }
    const std::uint64_t member = memberKey(admission.userId, in);
    const auto inside = members_.find(room->id);
    // Must be worked out before join() adds the member: it lets him past a full room and decides
    // whether this admission owns the seat.
    const bool alreadyInside = inside != members_.end() && inside->second.contains(member);
    const std::string_view refusal =
        entryRefusal(*room, admission.entrant, occupancy_.entrantCount(room->id), alreadyInside,
                     passwordMatched);
    if (!refusal.empty()) {
        refuse(endpoint, in, request.roomId, refusal);
        return;
    }
    if (admission.userId == 0) sessions_.guestEntered(in.address, room->id, loop_.tick());
    join(room->id, member);
    logEvent("user " + std::to_string(admission.userId) + " entered room " +
             std::to_string(room->id));
    EnterRoomAnswer answer;
    answer.roomId = room->id;
    answer.room = describe(*room);
    answer.user = admission.user;
    // takeAdmission() finds the entry by user id, room id and this key together, so the same key
    // must go into the reply and into remember().
    answer.user.entryKey = newEntryKey();
    remember(room->id, answer.user, in, member, !alreadyInside);
    endpoint.reply(in, buildEnterRoomAnswer(answer));
}

RoomGate::Admission RoomGate::admit(const Inbound& in, const EnterRoomRequest& request) {
    Admission admission;
    admission.userId = request.userId;
    // Guests keep the default entrant, type 1 with no coins, so a room that asks for coins or a
    // higher entry type turns them away in entryRefusal().
    if (request.userId == 0) {
        if (!sessions_.guestMayEnter(in.address, request.roomId, loop_.tick()))
            admission.refusal = kEnterNotLoggedIn;
        admission.user.nickname = std::string(kGuestNickname);
        admission.user.userType = 1;
        return admission;
    }
    const HallSessionRecord* session = sessions_.find(request.userId);
    const auto user = accounts_.find(request.userId);
    // The request must come from the address of the hall session; a user id alone does not get in.
    if (session == nullptr || session->address != in.address || !user) {
        admission.refusal = kEnterNotLoggedIn;
        return admission;
    }
    // The login checked the password; the entry only has to quote the same digest.
    if (session->passwordDigest.size() != request.passwordDigest.size() ||
        CRYPTO_memcmp(session->passwordDigest.data(), request.passwordDigest.data(),
                      request.passwordDigest.size()) != 0 ||
        session->passwordDigest.empty()) {
        // The sizes are compared first because CRYPTO_memcmp takes a single length for both sides.
        // Two empty digests would compare equal, so a session without one is refused separately.
        admission.refusal = kEnterWrongPassword;
        return admission;
    }
    // Type and coins come from the account as it stands now, not from the session, so changes
    // since login count.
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

// Every refusal happens before join() and remember(), so there is no seat or admission to undo
// here.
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
    // Guests are told apart by address and port, so two behind one address count as two. The port
    // fills the low 16 bits and the address the 32 above: address value 2 and port 5000 give 2 *
    // 65536 + 5000 = 136072, plus the flag.
    return kGuestFlag | (std::uint64_t{in.address} << 16) | in.port;
}

void RoomGate::join(std::int32_t roomId, std::uint64_t member) {
    // insert() reports whether the member is new to the room, so a repeated entry is not counted
    // twice.
    if (members_[roomId].insert(member).second) occupancy_.enter(roomId);
}

}  // namespace kiv
