/*
 * Keeps the table of logged-in clients and decides whether a request belongs to one of them. open
 * creates or replaces a record and draws its keys, check compares what a request quotes, and renew
 * moves the current pair to the previous one. Registered users are stored by id and guests by
 * endpoint; guestAge_ and guestsAt_ mirror guests_ and must change together with it, which
 * insertGuest and dropGuest see to. An open record also holds a key from loginKeys_, which has to
 * be released before the record goes.
 */
#include "server/HallSessions.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kiv {

namespace {

// Login key owners: a registered user by his id, a guest by his endpoint.
constexpr LoginKeys::Owner kGuestOwner = LoginKeys::Owner{1} << 63;

}  // namespace

// A capacity of 0 becomes 1, so a full table holds at least one guest and insertGuest can read
// guestAge_.back().
HallSessions::HallSessions(std::size_t guestCapacity, LoginKeys keys)
    : guestCapacity_(guestCapacity == 0 ? 1 : guestCapacity), loginKeys_(std::move(keys)) {}

const HallSessionRecord& HallSessions::open(std::int32_t userId, std::uint32_t address,
                                            std::uint16_t port, std::int32_t instanceKey, Tick now,
                                            std::string_view passwordDigest) {
    HallSessionRecord& session = userId == 0 ? insertGuest(address, port) : users_[userId];
    // A repeated login of a registered user finds his old record here, and its login key must be
    // given back before the reset below forgets it. A guest's record is new, as insertGuest drops
    // the old one, so its key is still 0.
    if (session.loginKey != 0) loginKeys_.release(session.loginKey);
    session = HallSessionRecord{};
    session.passwordDigest = std::string(passwordDigest);
    session.userId = userId;
    session.address = address;
    session.port = port;
    session.instanceKey = instanceKey;
    session.lastHeard = now;
    newKeys(session);
    // Left at zero, the previous pair would match a request that quotes 0 and 0.
    session.previousKey = session.sessionKey;
    session.previousWord = session.sessionWord;
    // Bit 63 marks a guest and guestKey fills only the low 48 bits, so findByLoginKey can tell the
    // two kinds of owner apart.
    session.loginKey = loginKeys_.issue(userId == 0 ? kGuestOwner | guestKey(address, port)
                                                    : static_cast<LoginKeys::Owner>(userId));
    return session;
}

const HallSessionRecord* HallSessions::check(std::int32_t userId, std::int32_t sessionKey,
                                             std::int16_t sessionWord, std::uint32_t address,
                                             std::uint16_t port, Tick now) {
    HallSessionRecord* session = lookup(userId, address, port);
    // A registered user may change his port but not his address. A guest's port is part of his
    // table key, so from another port lookup does not find his session.
    if (session == nullptr || session->address != address) return nullptr;
    // Key and word must come from the same pair: the current key with the previous word is
    // refused.
    const bool current = session->sessionKey == sessionKey && session->sessionWord == sessionWord;
    const bool previous =
        session->previousKey == sessionKey && session->previousWord == sessionWord;
    if (!current && !previous) return nullptr;
    session->lastHeard = now;
    session->proven = true;
    return session;
}

// The session must exist, since lookup's result is used unchecked. One older pair is kept: after
// renewals from A to B to C, B and C are accepted and A is refused.
const HallSessionRecord& HallSessions::renew(std::int32_t userId, std::uint32_t address,
                                             std::uint16_t port) {
    HallSessionRecord& session = *lookup(userId, address, port);
    session.previousKey = session.sessionKey;
    session.previousWord = session.sessionWord;
    newKeys(session);
    return session;
}

void HallSessions::close(std::int32_t userId, std::uint32_t address, std::uint16_t port) {
    if (userId != 0) {
        const auto found = users_.find(userId);
        if (found == users_.end()) return;
        loginKeys_.release(found->second.loginKey);
        users_.erase(found);
        return;
    }
    const auto found = guests_.find(guestKey(address, port));
    if (found != guests_.end()) dropGuest(found);
}

// The map entry goes last, because the steps before it read its key and address. A count that
// reaches 0 is erased, since hasGuestAt and guestTicket take the mere entry to mean that a guest
// is there.
void HallSessions::dropGuest(std::unordered_map<GuestKey, HallSessionRecord>::iterator guest) {
    loginKeys_.release(guest->second.loginKey);
    guestAge_.remove(guest->first);
    const auto count = guestsAt_.find(guest->second.address);
    if (count != guestsAt_.end() && --count->second == 0) guestsAt_.erase(count);
    guests_.erase(guest);
}

HallSessionRecord* HallSessions::findOpen(std::int32_t userId) {
    const auto found = users_.find(userId);
    return found == users_.end() ? nullptr : &found->second;
}

// open does not ask this itself, so the caller has to ask before opening a guest's session. With
// 1023 guests at the address one more fits; with 1024 none does.
bool HallSessions::guestRoomAt(std::uint32_t address) const {
    const auto count = guestsAt_.find(address);
    return count == guestsAt_.end() || count->second < kGuestsPerAddress;
}

const HallSessionRecord* HallSessions::find(std::int32_t userId) const {
    const auto found = users_.find(userId);
    return found == users_.end() ? nullptr : &found->second;
}

const HallSessionRecord* HallSessions::findByLoginKey(std::int32_t loginKey) const {
    const auto owner = loginKeys_.owner(loginKey);
    if (!owner) return nullptr;
    if ((*owner & kGuestOwner) == 0) return find(static_cast<std::int32_t>(*owner));
    const auto guest = guests_.find(*owner & ~kGuestOwner);
    return guest == guests_.end() ? nullptr : &guest->second;
}

bool HallSessions::hasGuestAt(std::uint32_t address) const {
    return guestsAt_.contains(address);
}

void HallSessions::guestAsked(std::uint32_t address, std::uint16_t port, std::int32_t roomId,
                              Tick now) {
    HallSessionRecord* guest = lookup(0, address, port);
    if (guest == nullptr) return;
    // A guest holds one ticket: a new query overwrites the last, so asking twice before entering
    // does not give two entries.
    guest->askedRoom = roomId;
    guest->askedAt = now;
}

HallSessionRecord* HallSessions::guestTicket(std::uint32_t address, std::int32_t roomId, Tick now) {
    // askedRoom is 0 when nothing was asked, so room 0 would otherwise match such guests. The look
    // into guestsAt_ spares the walk over all guests for an address that has none.
    if (roomId == 0 || !guestsAt_.contains(address)) return nullptr;
    for (auto& [key, guest] : guests_) {
        if (guest.address == address && guest.askedRoom == roomId &&
            ticksSince(now, guest.askedAt) <= kEntryAfterQueryMs)
            return &guest;
    }
    return nullptr;
}

bool HallSessions::guestMayEnter(std::uint32_t address, std::int32_t roomId, Tick now) {
    return guestTicket(address, roomId, now) != nullptr;
}

// Clears one matching ticket, perhaps that of another guest at the same address. Two guests there
// who both asked for room 7 still get two entries between them.
void HallSessions::guestEntered(std::uint32_t address, std::int32_t roomId, Tick now) {
    if (HallSessionRecord* guest = guestTicket(address, roomId, now)) guest->askedRoom = 0;
}

std::vector<std::int32_t> HallSessions::sweep(Tick now) {
    std::vector<std::int32_t> ended;
    for (auto it = users_.begin(); it != users_.end();) {
        // Exactly 300000 ms of silence is still allowed; 300001 ends the session.
        if (ticksSince(now, it->second.lastHeard) > kSilenceLimitMs) {
            ended.push_back(it->first);
            loginKeys_.release(it->second.loginKey);
            it = users_.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(ended.begin(), ended.end());
    return ended;
}

std::vector<HallSessionRecord> HallSessions::list() const {
    std::vector<HallSessionRecord> all;
    all.reserve(size());
    for (const auto& entry : users_) all.push_back(entry.second);
    for (const auto& entry : guests_) all.push_back(entry.second);
    std::sort(all.begin(), all.end(), [](const HallSessionRecord& a, const HallSessionRecord& b) {
        return a.userId != b.userId ? a.userId < b.userId : a.port < b.port;
    });
    return all;
}

// Packs the endpoint into 48 bits: address 0x0100007F with port 0x1F90 gives 0x0100007F1F90.
HallSessions::GuestKey HallSessions::guestKey(std::uint32_t address, std::uint16_t port) {
    return (GuestKey{address} << 16) | port;
}

HallSessionRecord* HallSessions::lookup(std::int32_t userId, std::uint32_t address,
                                        std::uint16_t port) {
    if (userId != 0) {
        const auto found = users_.find(userId);
        return found == users_.end() ? nullptr : &found->second;
    }
    const auto found = guests_.find(guestKey(address, port));
    return found == guests_.end() ? nullptr : &found->second;
}

HallSessionRecord& HallSessions::insertGuest(std::uint32_t address, std::uint16_t port) {
    const GuestKey key = guestKey(address, port);
    // Dropping the endpoint's old session first also frees its place, so a repeated login in a
    // full table evicts nobody else.
    if (const auto again = guests_.find(key); again != guests_.end()) dropGuest(again);
    if (guests_.size() >= guestCapacity_) {
        // Searches from the oldest login on. If A, B and C came in that order and only A is
        // proven, B goes; if all three are proven, A goes.
        const auto unproven = std::find_if(guestAge_.rbegin(), guestAge_.rend(),
                                           [this](GuestKey k) { return !guests_.at(k).proven; });
        dropGuest(guests_.find(unproven != guestAge_.rend() ? *unproven : guestAge_.back()));
    }
    // The record is still blank here. open has to fill in its address, by which dropGuest later
    // finds the count to lower.
    guestAge_.push_front(key);
    ++guestsAt_[address];
    return guests_[key];
}

void HallSessions::newKeys(HallSessionRecord& session) {
    // Zero stands for "no session" in the client's records.
    std::uint8_t bytes[6] = {};
    do {
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
        std::memcpy(&session.sessionKey, bytes, 4);
        std::memcpy(&session.sessionWord, bytes + 4, 2);
    } while (session.sessionKey == 0 || session.sessionWord == 0);
}

}  // namespace kiv
