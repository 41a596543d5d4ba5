#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "foundation/Timer.h"
#include "protocol/HallMessages.h"
#include "server/Accounts.h"
#include "server/AddressThrottle.h"
#include "server/HallSessions.h"
#include "server/PasswordWorkers.h"
#include "server/RoomEntryRules.h"
#include "server/RoomOccupancy.h"
#include "server/Rooms.h"
#include "server/ServerEndpoint.h"

namespace kiv {

// The room ports, one per network line: room entry. It admits a member into the room's count
// and lets him out again when his hall session ends. Runs on the loop thread.
class RoomGate {
public:
    static constexpr int kLines = 3;

    // An entry holds its seat this long for the join that should follow it.
    static constexpr std::uint32_t kAdmissionMs = 30000;
    static constexpr std::uint32_t kAdmissionSweepMs = 1000;
    // Wrong room passwords per member and room.
    static constexpr AddressThrottle::Rule kRoomPasswordRule{5, 60000, 300000};
    static constexpr std::size_t kRoomPasswordCapacity = 65536;

    RoomGate(EventLoop& loop, const TEncrypt& cipher, AnswerBudget& budget, Accounts& accounts,
             Rooms& rooms, HallSessions& sessions, RoomOccupancy& occupancy,
             PasswordWorkers& workers);

    // Throws TUDPException when a port cannot be bound.
    void start(std::uint32_t localAddress, const std::array<std::uint16_t, kLines>& ports);
    void stop();
    std::uint16_t boundPort(int line) const;

    // Takes the user out of every room he entered.
    void leaveAll(std::int32_t userId);

    // An entry granted by 20010 that the member has not joined yet.
    struct Admitted {
        OwnUserRecord user;  // as answered, with the entry key
        std::uint32_t address = 0;
        std::uint64_t member = 0;  // the key leave() wants
        Tick granted = 0;
        bool seated = false;  // the entry took a seat that only this admission holds
    };
    static constexpr std::size_t kMaxAdmissions = 65536;
    // The admission of this user, room and entry key from this address, at most once.
    std::optional<Admitted> takeAdmission(std::int32_t userId, std::int32_t roomId,
                                          std::int32_t entryKey, std::uint32_t address);
    // Takes one admitted member out of the room's count.
    void leave(std::int32_t roomId, std::uint64_t member);
    // For the room server's routes, before start().
    ServerEndpoint& endpoint(int line) { return *endpoints_.at(line); }
    std::size_t admissionCount() const { return admissions_.size(); }

private:
    struct Admission {
        std::int32_t userId = 0;
        std::string refusal;
        OwnUserRecord user;
        Entrant entrant;
    };

    void onEnterRoom(ServerEndpoint& endpoint, const Inbound& in);
    // The rest of an entry once the room password is known to match or not.
    void finishEntry(ServerEndpoint& endpoint, const Inbound& in, const EnterRoomRequest& request,
                     Admission admission, bool passwordMatched);
    void dropAdmission(std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>,
                                Admitted>::iterator admission);
    void expireAdmissions();
    Admission admit(const Inbound& in, const EnterRoomRequest& request);
    void refuse(ServerEndpoint& endpoint, const Inbound& in, std::int32_t roomId,
                std::string_view refusal);
    // Registered members by id; guests, who share id 0, by their room endpoint.
    static std::uint64_t memberKey(std::int32_t userId, const Inbound& in);
    void join(std::int32_t roomId, std::uint64_t member);
    void remember(std::int32_t roomId, const OwnUserRecord& user, const Inbound& in,
                  std::uint64_t member, bool seated);
    using AdmissionKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;  // user, room, key

    EventLoop& loop_;
    PasswordWorkers& workers_;
    Accounts& accounts_;
    Rooms& rooms_;
    HallSessions& sessions_;
    RoomOccupancy& occupancy_;
    std::array<std::unique_ptr<ServerEndpoint>, kLines> endpoints_;
    std::unordered_map<std::int32_t, std::set<std::uint64_t>> members_;  // room id -> members
    std::map<AdmissionKey, Admitted> admissions_;
    std::deque<AdmissionKey> admissionOrder_;  // oldest first, for the bound and the expiry
    AddressThrottle roomPasswords_{kRoomPasswordRule, kRoomPasswordCapacity};
    Timer admissionSweep_;
};

}  // namespace kiv
