/*
 * Answers whether the holder of a key text may publish or watch, by resolving the text to a
 * session and then checking mic grants and rooms. granted and revoked maintain the grant map those
 * checks read, so a change applies from the next question on. Without a session the default NoKey
 * decision goes back; a session that fails the checks gets Refused with its user id.
 */
#include "server/MediaAccess.h"

#include "server/LoginKeys.h"

namespace kiv {

MediaAccess::MediaAccess(const HallSessions& sessions, const RoomServer& rooms,
                         std::string scrambleKey, bool anyonePublishes)
    : sessions_(sessions),
      rooms_(rooms),
      scrambleKey_(std::move(scrambleKey)),
      anyonePublishes_(anyonePublishes) {}

const HallSessionRecord* MediaAccess::sessionFor(std::string_view keyText,
                                                 std::uint32_t address) const {
    const auto key = LoginKeys::fromMediaKeyText(keyText, scrambleKey_);
    if (!key) return nullptr;
    const HallSessionRecord* session = sessions_.findByLoginKey(*key);
    // The answer goes where the request came from: only to the session's own address.
    return session != nullptr && session->address == address ? session : nullptr;
}

bool MediaAccess::holdsGrant(std::int32_t userId) const {
    // Entries sort by user, then room, so this finds the user's first room if he has one. With
    // only (7, 3) and (9, 1) stored, a search for 8 lands on (9, 1) and the user test rejects it.
    const auto first = grants_.lower_bound({userId, INT32_MIN});
    return first != grants_.end() && first->first.first == userId;
}

bool MediaAccess::watchesFromGrantedRoom(std::int32_t watcherId, std::int32_t memberId) const {
    for (auto it = grants_.lower_bound({memberId, INT32_MIN});
         it != grants_.end() && it->first.first == memberId; ++it)
        if (rooms_.isPresent(it->first.second, watcherId)) return true;
    return false;
}

MediaDecision MediaAccess::publisher(std::string_view keyText, std::uint32_t address) {
    const HallSessionRecord* session = sessionFor(keyText, address);
    if (session == nullptr) return {};
    // User id 0 is refused even when anyone may publish.
    const bool allowed = session->userId != 0 && (anyonePublishes_ || holdsGrant(session->userId));
    return {allowed ? MediaDecision::Kind::Allowed : MediaDecision::Kind::Refused, session->userId};
}

MediaDecision MediaAccess::watcher(std::string_view keyText, std::uint32_t address,
                                   std::int32_t memberId) {
    const HallSessionRecord* session = sessionFor(keyText, address);
    if (session == nullptr) return {};
    const std::int32_t watcherId = session->userId;
    // The member's grant counts only in a room where the watcher is present at this moment.
    const bool allowed =
        watcherId != 0 && (watchesFromGrantedRoom(watcherId, memberId) ||
                           (anyonePublishes_ && rooms_.shareRoom(watcherId, memberId)));
    return {allowed ? MediaDecision::Kind::Allowed : MediaDecision::Kind::Refused, watcherId};
}

MediaEndpoint MediaAccess::endpointFor(std::int32_t, std::int32_t) {
    return endpoint_;
}

void MediaAccess::granted(std::int32_t roomId, std::int32_t userId, std::uint8_t kind) {
    grants_[{userId, roomId}] = kind;
}

void MediaAccess::revoked(std::int32_t roomId, std::int32_t userId) {
    // Erasing nothing means no grant was lost, and a mic in another room still counts; the handler
    // runs only when the last one goes.
    if (grants_.erase({userId, roomId}) == 0 || holdsGrant(userId)) return;
    // Even where open publishing would let him publish: a member taken off his mic is cut off
    // now, not when his client gets round to stopping.
    if (onRevoked_) onRevoked_(userId);
}

}  // namespace kiv
