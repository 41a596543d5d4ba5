#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>

#include "server/Accounts.h"
#include "server/HallSessions.h"
#include "server/RoomEntryRules.h"
#include "server/RoomOccupancy.h"
#include "server/Rooms.h"
#include "server/ServerEndpoint.h"
#include "session/HallMessages.h"

namespace kiv {

// The room ports, one per network line: room entry. It admits a member into the room's count
// and lets him out again when his hall session ends. Runs on the loop thread.
class RoomGate {
public:
    static constexpr int kLines = 3;

    RoomGate(EventLoop& loop, const TEncrypt& cipher, AnswerBudget& budget, Accounts& accounts,
             Rooms& rooms, const HallSessions& sessions, RoomOccupancy& occupancy);

    // Throws TUDPException when a port cannot be bound.
    void start(std::uint32_t localAddress, const std::array<std::uint16_t, kLines>& ports);
    void stop();
    std::uint16_t boundPort(int line) const;

    // Takes the user out of every room he entered.
    void leaveAll(std::int32_t userId);

private:
    struct Admission {
        std::int32_t userId = 0;
        std::string refusal;
        OwnUserRecord user;
        Entrant entrant;
    };

    void onEnterRoom(ServerEndpoint& endpoint, const Inbound& in);
    Admission admit(const Inbound& in, const EnterRoomRequest& request);
    void refuse(ServerEndpoint& endpoint, const Inbound& in, std::int32_t roomId,
                std::string_view refusal);
    // Registered members by id; guests, who share id 0, by their room endpoint.
    static std::uint64_t memberKey(std::int32_t userId, const Inbound& in);
    void join(std::int32_t roomId, std::uint64_t member);

    Accounts& accounts_;
    Rooms& rooms_;
    const HallSessions& sessions_;
    RoomOccupancy& occupancy_;
    std::array<std::unique_ptr<ServerEndpoint>, kLines> endpoints_;
    std::unordered_map<std::int32_t, std::set<std::uint64_t>> members_;  // room id -> members
};

}  // namespace kiv
