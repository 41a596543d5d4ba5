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

MediaDecision MediaAccess::publisher(std::string_view keyText, std::uint32_t address) {
    const HallSessionRecord* session = sessionFor(keyText, address);
    if (session == nullptr) return {};
    const bool allowed = session->userId != 0 && anyonePublishes_;
    return {allowed ? MediaDecision::Kind::Allowed : MediaDecision::Kind::Refused, session->userId};
}

MediaDecision MediaAccess::watcher(std::string_view keyText, std::uint32_t address,
                                   std::int32_t memberId) {
    const HallSessionRecord* session = sessionFor(keyText, address);
    if (session == nullptr) return {};
    const bool allowed = session->userId != 0 && rooms_.shareRoom(session->userId, memberId);
    return {allowed ? MediaDecision::Kind::Allowed : MediaDecision::Kind::Refused, session->userId};
}

}  // namespace kiv
