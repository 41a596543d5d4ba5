#pragma once

#include <string>

#include "server/HallSessions.h"
#include "server/MediaAuthority.h"
#include "server/RoomServer.h"

namespace kiv {

// Who may publish and watch, from the hall's sessions and the rooms: the key text must name
// the login key of a registered user's live session, quoted from the address that session
// logged in from. Watching needs a room the watcher shares with the member. Publishing needs
// the open-publishing switch until microphones grant it. Loop thread only.
class MediaAccess final : public MediaAuthority {
public:
    MediaAccess(const HallSessions& sessions, const RoomServer& rooms, std::string scrambleKey,
                bool anyonePublishes);

    void setAnyonePublishes(bool on) { anyonePublishes_ = on; }
    bool anyonePublishes() const { return anyonePublishes_; }

    MediaDecision publisher(std::string_view keyText, std::uint32_t address) override;
    MediaDecision watcher(std::string_view keyText, std::uint32_t address,
                          std::int32_t memberId) override;

private:
    const HallSessionRecord* sessionFor(std::string_view keyText, std::uint32_t address) const;

    const HallSessions& sessions_;
    const RoomServer& rooms_;
    std::string scrambleKey_;
    bool anyonePublishes_;
};

}  // namespace kiv
