#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Tick.h"
#include "server/LoginKeys.h"

namespace kiv {

// Where a logged-in client sits and what it must quote to be believed.
struct HallSessionRecord {
    std::int32_t userId = 0;  // 0 for a guest
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    std::int32_t instanceKey = 0;
    std::int32_t sessionKey = 0;
    std::int16_t sessionWord = 0;
    // The pair before the last renewal, still believed: the answer that renewed it may be lost.
    std::int32_t previousKey = 0;
    std::int16_t previousWord = 0;
    Tick lastHeard = 0;
    // The digest the login was checked with: later checks in the session (room entry) compare
    // against it instead of hashing again.
    std::string passwordDigest;
    // The client has quoted the keys it was sent, so its address is not forged.
    bool proven = false;
    // A guest's last room query: it lets one entry into that room from his address.
    std::int32_t askedRoom = 0;
    Tick askedAt = 0;
    // Nine digits, unique among live sessions: the key the client quotes to the media server.
    std::int32_t loginKey = 0;
};

// The hall's sessions. A registered user has at most one (a new login replaces it); guests,
// who all carry id 0, are told apart by their endpoint and kept in a bounded table where the
// oldest guest that never quoted his keys gives way first, so that forged guest logins cannot
// push out guests who use their session; one address holds at most kGuestsPerAddress. Registered
// sessions end after kSilenceLimitMs without a valid request; guests send no keep-alives and end
// only by logout or eviction.
class HallSessions {
public:
    static constexpr std::uint32_t kSilenceLimitMs = 300000;
    static constexpr std::size_t kGuestsPerAddress = 1024;

    explicit HallSessions(std::size_t guestCapacity, LoginKeys keys = LoginKeys());

    const HallSessionRecord& open(std::int32_t userId, std::uint32_t address, std::uint16_t port,
                                  std::int32_t instanceKey, Tick now,
                                  std::string_view passwordDigest = {});
    // False when the address holds as many guests as it may.
    bool guestRoomAt(std::uint32_t address) const;
    // The session the header names, when its key and word (current or previous) match and it
    // comes from the session's address; a match counts as hearing from it.
    const HallSessionRecord* check(std::int32_t userId, std::int32_t sessionKey,
                                   std::int16_t sessionWord, std::uint32_t address,
                                   std::uint16_t port, Tick now);
    // A new session key and word for a checked session.
    const HallSessionRecord& renew(std::int32_t userId, std::uint32_t address, std::uint16_t port);
    void close(std::int32_t userId, std::uint32_t address, std::uint16_t port);

    const HallSessionRecord* find(std::int32_t userId) const;
    // The live session that holds this login key.
    const HallSessionRecord* findByLoginKey(std::int32_t loginKey) const;
    HallSessionRecord* findOpen(std::int32_t userId);
    bool hasGuestAt(std::uint32_t address) const;
    // Long enough to type a room password after the first refusal.
    static constexpr std::uint32_t kEntryAfterQueryMs = 300000;
    // A guest's room entry carries no session of his own: it is let in once for each query of
    // that room, made shortly before by a guest session at the same address. A refused entry
    // leaves the query for the next try.
    void guestAsked(std::uint32_t address, std::uint16_t port, std::int32_t roomId, Tick now);
    bool guestMayEnter(std::uint32_t address, std::int32_t roomId, Tick now);
    void guestEntered(std::uint32_t address, std::int32_t roomId, Tick now);
    // Ends every registered session silent for longer than the limit; returns their ids.
    std::vector<std::int32_t> sweep(Tick now);
    std::vector<HallSessionRecord> list() const;
    std::size_t size() const { return users_.size() + guests_.size(); }

private:
    using GuestKey = std::uint64_t;
    static GuestKey guestKey(std::uint32_t address, std::uint16_t port);
    HallSessionRecord* lookup(std::int32_t userId, std::uint32_t address, std::uint16_t port);
    HallSessionRecord& insertGuest(std::uint32_t address, std::uint16_t port);
    HallSessionRecord* guestTicket(std::uint32_t address, std::int32_t roomId, Tick now);
    // Keys come from the system's secure generator: a session key is what proves a client.
    static void newKeys(HallSessionRecord& session);

    std::size_t guestCapacity_;
    std::unordered_map<std::int32_t, HallSessionRecord> users_;
    std::unordered_map<GuestKey, HallSessionRecord> guests_;
    void dropGuest(std::unordered_map<GuestKey, HallSessionRecord>::iterator guest);

    LoginKeys loginKeys_;
    std::list<GuestKey> guestAge_;                             // front: logged in most recently
    std::unordered_map<std::uint32_t, std::size_t> guestsAt_;  // address -> guests
};

}  // namespace kiv
