#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/MessageHeaders.h"
#include "protocol/OwnUserRecord.h"
#include "protocol/RoomDescriptor.h"

namespace kiv {

// Layouts of the messages between a client and the hall server, in both directions: the
// client builds the requests and parses the answers, the hall server the other way round.
// Offsets count from the start of the plaintext record. Builders return the whole record of
// the message's fixed length, zero where no field lies; parsers read what was received and
// never past its end (a missing field reads as zero or empty).

using HallRecord = std::vector<std::uint8_t>;

// ---- Registration 10001 / 10002 ----

struct RegistrationRecord {
    static constexpr std::size_t kBytes = 564;
    static constexpr std::size_t kNickname = 4;         // SS[30]
    static constexpr std::size_t kPasswordDigest = 35;  // SS[32]
    static constexpr std::size_t kHeadIndex = 68;       // int16
    static constexpr std::size_t kSex = 70;             // int16, 0 male, 1 female
    // The age is an int32 whose upper half would share bytes with the country's length
    // byte; ages have at most two digits, so only the lower 16 bits are written and read.
    static constexpr std::size_t kAge = 72;
    static constexpr std::size_t kCountry = 74;          // SS[50]
    static constexpr std::size_t kProvince = 125;        // SS[50]
    static constexpr std::size_t kTelephone = 176;       // SS[30]
    static constexpr std::size_t kMobile = 207;          // SS[30]
    static constexpr std::size_t kEmail = 238;           // SS[30]
    static constexpr std::size_t kQq = 269;              // SS[30]
    static constexpr std::size_t kIntroduction = 300;    // SS[250]
    static constexpr std::size_t kAdapterAddress = 551;  // SS[12]

    std::string nickname;
    std::string passwordDigest;
    std::int16_t headIndex = 0;
    std::int16_t sex = 0;
    std::int16_t age = 0;
    std::string country;
    std::string province;
    std::string telephone;
    std::string mobile;
    std::string email;
    std::string qq;
    std::string introduction;
    std::string adapterAddress;
};

namespace register_request {
inline constexpr std::size_t kBytes = 586;
inline constexpr std::size_t kRecord = 20;  // the registration record
inline constexpr std::size_t kTail = 584;   // int16 0
}  // namespace register_request

namespace register_answer {
inline constexpr std::size_t kBytes = 588;
inline constexpr std::size_t kNewUserId = 20;  // int32
inline constexpr std::size_t kResult = 584;    // int32, 0 = registered
}  // namespace register_answer

struct RegisterAnswer {
    std::int32_t newUserId = 0;
    std::int32_t result = 0;
};

HallRecord buildRegisterRequest(const RegistrationRecord& registration);
RegistrationRecord readRegisterRequest(std::span<const std::uint8_t> record);
HallRecord buildRegisterAnswer(const RegisterAnswer& answer);
RegisterAnswer readRegisterAnswer(std::span<const std::uint8_t> record);

// ---- Probe 10008 / 10009 ----

namespace probe_request {
inline constexpr std::size_t kBytes = 75;  // hall header, rest zero
}  // namespace probe_request

namespace probe_answer {
// The server sends the record with these bytes zero; the client's receive path writes the
// datagram's source into them.
inline constexpr std::size_t kBytes = 28;
inline constexpr std::size_t kSourceAddress = 22;  // uint32, socket byte order
inline constexpr std::size_t kSourcePort = 26;     // uint16
}  // namespace probe_answer

struct ProbeAnswer {
    std::uint32_t sourceAddress = 0;
    std::uint16_t sourcePort = 0;
};

HallRecord buildProbeRequest(const SessionIdentity& identity);
HallRecord buildProbeAnswer();
// Writes the source of a received probe answer into it; a shorter record stays as it is.
void stampProbeSource(std::span<std::uint8_t> record, std::uint32_t address, std::uint16_t port);
ProbeAnswer readProbeAnswer(std::span<const std::uint8_t> record);

// ---- Login 11000 / 11001 ----

namespace login_request {
inline constexpr std::size_t kBytes = 75;
inline constexpr std::size_t kInstanceKey = 22;     // int32
inline constexpr std::size_t kPasswordDigest = 38;  // SS[32], empty for a guest
inline constexpr std::size_t kHallUrlId = 71;       // int32
}  // namespace login_request

struct LoginRequest {
    std::int32_t userId = 0;
    std::int32_t instanceKey = 0;
    std::string passwordDigest;
    std::int32_t hallUrlId = 0;
};

namespace login_answer {
inline constexpr std::size_t kUserId = 8;               // int32
inline constexpr std::size_t kRefusal = 12;             // SS[50], empty = accepted
inline constexpr std::size_t kSessionKey = 63;          // int32
inline constexpr std::size_t kSessionWord = 67;         // int16
inline constexpr std::size_t kLoginKey = 77;            // int32
inline constexpr std::size_t kHallPage = 81;            // SS[100]
inline constexpr std::size_t kRoomPicturePrefix = 182;  // SS[100]
inline constexpr std::size_t kNickname = 283;           // SS[30]
inline constexpr std::size_t kValue314 = 314;           // int16
inline constexpr std::size_t kValue316 = 316;           // int16
inline constexpr std::size_t kValue318 = 318;           // int32
inline constexpr std::size_t kValue322 = 322;           // int32
inline constexpr std::size_t kUserType = 326;           // int16
inline constexpr std::size_t kMemberLevel = 328;        // int16
inline constexpr std::size_t kRights = 341;             // int32
inline constexpr std::size_t kWordFilterBytes = 345;    // int16 N
inline constexpr std::size_t kWordFilter = 351;         // N bytes
inline constexpr std::size_t kRefusalMax = 50;
inline constexpr std::size_t kAddressMax = 100;
}  // namespace login_answer

struct LoginAnswer {
    std::int32_t userId = 0;
    std::string refusal;
    std::int32_t sessionKey = 0;
    std::int16_t sessionWord = 0;
    std::int32_t loginKey = 0;
    std::string hallPage;
    std::string roomPicturePrefix;
    std::string nickname;
    std::int16_t value314 = 0;
    std::int16_t value316 = 0;
    std::int32_t value318 = 0;
    std::int32_t value322 = 0;
    std::int16_t userType = 0;
    std::int16_t memberLevel = 0;
    std::int32_t rights = 0;
    std::string wordFilter;  // raw bytes, at most 32767
};

HallRecord buildLoginRequest(const LoginRequest& request);
LoginRequest readLoginRequest(std::span<const std::uint8_t> record);
// 351 bytes plus the word filter.
HallRecord buildLoginAnswer(const LoginAnswer& answer);
// A word filter longer than what was received is cut to the bytes received.
LoginAnswer readLoginAnswer(std::span<const std::uint8_t> record);

// ---- Logout 11002, restart order 11003 ----

namespace logout_request {
inline constexpr std::size_t kBytes = 32;
inline constexpr std::size_t kInstanceKey = 22;  // int32
}  // namespace logout_request

namespace restart_order {
inline constexpr std::size_t kBytes = 12;
inline constexpr std::size_t kUserId = 8;  // int32
}  // namespace restart_order

HallRecord buildLogoutRequest(const SessionIdentity& identity, std::int32_t instanceKey);
// The login instance key.
std::int32_t readLogoutInstanceKey(std::span<const std::uint8_t> record);
HallRecord buildRestartOrder(std::int32_t userId);
std::int32_t readRestartOrder(std::span<const std::uint8_t> record);

// ---- Keep-alive 10021 / 10022 ----

namespace keep_alive_request {
inline constexpr std::size_t kBytes = 32;  // room header with room id 0
}  // namespace keep_alive_request

namespace keep_alive_answer {
inline constexpr std::size_t kBytes = 26;
inline constexpr std::size_t kSessionKey = 20;   // int32
inline constexpr std::size_t kSessionWord = 24;  // int16
}  // namespace keep_alive_answer

struct KeepAliveAnswer {
    std::int32_t sessionKey = 0;
    std::int16_t sessionWord = 0;
};

// The hall's carries room id 0.
HallRecord buildKeepAliveRequest(const SessionIdentity& identity);
// The same request of an open room, with the room's id.
HallRecord buildRoomKeepAliveRequest(const SessionIdentity& identity);
HallRecord buildKeepAliveAnswer(const KeepAliveAnswer& answer);
KeepAliveAnswer readKeepAliveAnswer(std::span<const std::uint8_t> record);

// ---- Profile change 19021 / 19022 ----

namespace profile_request {
inline constexpr std::size_t kBytes = 125;
inline constexpr std::size_t kUserId = 8;          // int32
inline constexpr std::size_t kEntryKey = 12;       // int32
inline constexpr std::size_t kSessionKey = 16;     // int32
inline constexpr std::size_t kSessionWord = 20;    // int16
inline constexpr std::size_t kNickname = 28;       // SS[30]
inline constexpr std::size_t kCurrentDigest = 59;  // SS[32]
inline constexpr std::size_t kNewDigest = 92;      // SS[32], empty = password unchanged
}  // namespace profile_request

namespace profile_answer {
inline constexpr std::size_t kBytes = 20;
inline constexpr std::size_t kResult = 16;  // int32, 0 = changed
}  // namespace profile_answer

struct ProfileRequest {
    SessionIdentity identity;  // room id unused
    std::string nickname;
    std::string currentDigest;
    std::string newDigest;
};

HallRecord buildProfileRequest(const ProfileRequest& request);
ProfileRequest readProfileRequest(std::span<const std::uint8_t> record);
HallRecord buildProfileAnswer(std::int32_t result);
std::int32_t readProfileAnswer(std::span<const std::uint8_t> record);

// ---- Room query 20007 / 20008 ----

namespace room_query {
inline constexpr std::size_t kBytes = 34;
inline constexpr std::size_t kRoomId = 30;  // int32
}  // namespace room_query

namespace room_query_answer {
inline constexpr std::size_t kBytes = 24;
inline constexpr std::size_t kResult = 12;       // int32, 0 = found
inline constexpr std::size_t kRoomId = 16;       // int32
inline constexpr std::size_t kNetworkLine = 20;  // int32, 1..3
}  // namespace room_query_answer

struct RoomQueryAnswer {
    std::int32_t result = 0;
    std::int32_t roomId = 0;
    std::int32_t networkLine = 0;
};

HallRecord buildRoomQuery(const SessionIdentity& identity, std::int32_t roomId);
std::int32_t readRoomQueryRoomId(std::span<const std::uint8_t> record);
HallRecord buildRoomQueryAnswer(const RoomQueryAnswer& answer);
RoomQueryAnswer readRoomQueryAnswer(std::span<const std::uint8_t> record);

// ---- Enter room 20010 / 20011 ----

namespace enter_room_request {
inline constexpr std::size_t kBytes = 119;
inline constexpr std::size_t kUserId = 8;            // int32
inline constexpr std::size_t kNickname = 12;         // SS[30]
inline constexpr std::size_t kRoomId = 43;           // int32
inline constexpr std::size_t kPasswordDigest = 63;   // SS[32]
inline constexpr std::size_t kRoomPassword = 96;     // SS[20]
inline constexpr std::size_t kHasVideoDevice = 117;  // byte 1/0
inline constexpr std::size_t kHideFlag = 118;        // byte
inline constexpr std::size_t kRoomPasswordMax = 20;
}  // namespace enter_room_request

struct EnterRoomRequest {
    std::int32_t userId = 0;
    std::string nickname;
    std::int32_t roomId = 0;
    std::string passwordDigest;
    std::string roomPassword;
    bool hasVideoDevice = false;
    std::uint8_t hideFlag = 0;
};

namespace enter_room_answer {
inline constexpr std::size_t kBytes = 1769;
inline constexpr std::size_t kRoomId = 12;      // int32
inline constexpr std::size_t kRefusal = 20;     // SS[70], empty = accepted
inline constexpr std::size_t kDescriptor = 91;  // room descriptor
inline constexpr std::size_t kOwnUser = 1559;   // own-user record
inline constexpr std::size_t kRefusalMax = 70;
}  // namespace enter_room_answer

struct EnterRoomAnswer {
    std::int32_t roomId = 0;
    std::string refusal;
    RoomDescriptor room;
    OwnUserRecord user;
};

HallRecord buildEnterRoomRequest(const EnterRoomRequest& request);
EnterRoomRequest readEnterRoomRequest(std::span<const std::uint8_t> record);
HallRecord buildEnterRoomAnswer(const EnterRoomAnswer& answer);
// The welcome style of the descriptor comes back trimmed, in the fields and the raw bytes.
EnterRoomAnswer readEnterRoomAnswer(std::span<const std::uint8_t> record);

}  // namespace kiv
