#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "server/HallSessions.h"
#include "server/MediaAuthority.h"
#include "server/MicBoard.h"
#include "server/RoomServer.h"

namespace kiv {

// Who may publish and watch, from the hall's sessions, the rooms and the mics: the key text
// must name the login key of a registered user's live session, quoted from the address that
// session logged in from. Publishing needs a mic the board granted; watching needs a member
// on a mic of a room the watcher is in. The open-publishing switch (tests and the demo) lets
// every registered user publish and be watched from any room he shares with the watcher.
// Loop thread only.
class MediaAccess final : public MediaAuthority, public MediaGrants {
public:
    // Told on the loop thread when a user holds no granted mic any more.
    using RevokedHandler = std::function<void(std::int32_t userId)>;

    MediaAccess(const HallSessions& sessions, const RoomServer& rooms, std::string scrambleKey,
                bool anyonePublishes);

    void setAnyonePublishes(bool on) { anyonePublishes_ = on; }
    bool anyonePublishes() const { return anyonePublishes_; }
    // Where granted members publish.
    void setEndpoint(MediaEndpoint endpoint) { endpoint_ = endpoint; }
    void setRevokedHandler(RevokedHandler handler) { onRevoked_ = std::move(handler); }

    MediaDecision publisher(std::string_view keyText, std::uint32_t address) override;
    MediaDecision watcher(std::string_view keyText, std::uint32_t address,
                          std::int32_t memberId) override;

    MediaEndpoint endpointFor(std::int32_t roomId, std::int32_t userId) override;
    void granted(std::int32_t roomId, std::int32_t userId, std::uint8_t kind) override;
    void revoked(std::int32_t roomId, std::int32_t userId) override;

    bool holdsGrant(std::int32_t userId) const;

private:
    const HallSessionRecord* sessionFor(std::string_view keyText, std::uint32_t address) const;
    bool watchesFromGrantedRoom(std::int32_t watcherId, std::int32_t memberId) const;

    const HallSessions& sessions_;
    const RoomServer& rooms_;
    std::string scrambleKey_;
    bool anyonePublishes_;
    MediaEndpoint endpoint_;
    RevokedHandler onRevoked_;
    // (user, room) -> the mic kind granted there; a member may hold mics in several rooms.
    std::map<std::pair<std::int32_t, std::int32_t>, std::uint8_t> grants_;
};

}  // namespace kiv
