/*
 * Converts hall-server messages between C++ structs and flat byte records. A builder creates a
 * zero-filled vector, wraps a RecordWriter around it, writes the start of the record through
 * putCode or a shared header function, and then puts the fields at their constant offsets. The
 * matching reader uses the same offsets, so a layout change has to reach both. The caller picks
 * the reader, so it has to know the command code beforehand. The functions keep no state between
 * calls, and the structs they return own their strings.
 */
#include "protocol/HallMessages.h"

#include <algorithm>
#include <array>
#include <limits>

#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"
#include "protocol/Commands.h"
#include "transport/MessageEnvelope.h"

namespace kiv {
namespace {

// Capacities of the text fields that several records share. A field takes one byte more than its
// capacity, for the length byte before the text: a digest at 35 takes 33 bytes, so the next field
// starts at 68.
constexpr std::size_t kDigestMax = 32;
constexpr std::size_t kNicknameMax = 30;

// Magic and command code, which every record starts with.
void putCode(RecordWriter& writer, std::int32_t code) {
    // The magic fills bytes 0 to 3 and the code bytes 4 to 7, so a message's own fields begin at
    // offset 8 or later.
    writer.putI32(0, kMessageMagic);
    writer.putI32(4, code);
}

// Writes the registration block at a position the caller chooses; the offsets are relative to it.
// The introduction starts at 300 and takes 1 + 250 bytes, so the adapter address starts at 551,
// and its 1 + 12 bytes end at 564, the size of the block.
void putRegistration(RecordWriter& writer, std::size_t at, const RegistrationRecord& r) {
    using R = RegistrationRecord;
    // The block opens with four zero bytes, which getRegistration skips.
    writer.putI32(at, 0);
    writer.putSs(at + R::kNickname, 30, r.nickname);
    writer.putSs(at + R::kPasswordDigest, kDigestMax, r.passwordDigest);
    writer.putI16(at + R::kHeadIndex, r.headIndex);
    writer.putI16(at + R::kSex, r.sex);
    writer.putI16(at + R::kAge, r.age);
    writer.putSs(at + R::kCountry, 50, r.country);
    writer.putSs(at + R::kProvince, 50, r.province);
    writer.putSs(at + R::kTelephone, 30, r.telephone);
    writer.putSs(at + R::kMobile, 30, r.mobile);
    writer.putSs(at + R::kEmail, 30, r.email);
    writer.putSs(at + R::kQq, 30, r.qq);
    writer.putSs(at + R::kIntroduction, 250, r.introduction);
    writer.putSs(at + R::kAdapterAddress, 12, r.adapterAddress);
}

// Counterpart of putRegistration. Offsets and capacities have to equal those used there, since
// both sides must agree on where each text lies.
RegistrationRecord getRegistration(const RecordReader& reader, std::size_t at) {
    using R = RegistrationRecord;
    RegistrationRecord r;
    r.nickname = reader.getSs(at + R::kNickname, 30);
    r.passwordDigest = reader.getSs(at + R::kPasswordDigest, kDigestMax);
    r.headIndex = reader.getI16(at + R::kHeadIndex);
    r.sex = reader.getI16(at + R::kSex);
    r.age = reader.getI16(at + R::kAge);
    r.country = reader.getSs(at + R::kCountry, 50);
    r.province = reader.getSs(at + R::kProvince, 50);
    r.telephone = reader.getSs(at + R::kTelephone, 30);
    r.mobile = reader.getSs(at + R::kMobile, 30);
    r.email = reader.getSs(at + R::kEmail, 30);
    r.qq = reader.getSs(at + R::kQq, 30);
    r.introduction = reader.getSs(at + R::kIntroduction, 250);
    r.adapterAddress = reader.getSs(at + R::kAdapterAddress, 12);
    return r;
}

// Returns what lies from the offset to the end, or an empty span. The test is needed because
// subspan with an offset beyond the size is undefined behaviour. A record of 1500 bytes gives 1409
// bytes from offset 91 and none from 1559.
std::span<const std::uint8_t> tail(std::span<const std::uint8_t> record, std::size_t offset) {
    return offset < record.size() ? record.subspan(offset) : std::span<const std::uint8_t>{};
}

}  // namespace

// The block of 564 bytes starts at 20 and so ends at 584, where a 16-bit zero completes the 586
// bytes that the command table also lists.
HallRecord buildRegisterRequest(const RegistrationRecord& registration) {
    HallRecord record(register_request::kBytes);
    RecordWriter writer(record);
    putCode(writer, cmd::kRegister);
    putRegistration(writer, register_request::kRecord, registration);
    writer.putI16(register_request::kTail, 0);
    return record;
}

RegistrationRecord readRegisterRequest(std::span<const std::uint8_t> record) {
    return getRegistration(RecordReader(record), register_request::kRecord);
}

// The id lies at 20 and the result at 584; the bytes between them keep the zeros the vector starts
// with.
HallRecord buildRegisterAnswer(const RegisterAnswer& answer) {
    HallRecord record(register_answer::kBytes);
    RecordWriter writer(record);
    putCode(writer, cmd::kRegisterAnswer);
    writer.putI32(register_answer::kNewUserId, answer.newUserId);
    writer.putI32(register_answer::kResult, answer.result);
    return record;
}

RegisterAnswer readRegisterAnswer(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    // The values go in by position and both are int32, so swapping them would compile and silently
    // mix up id and result.
    return {reader.getI32(register_answer::kNewUserId), reader.getI32(register_answer::kResult)};
}

HallRecord buildProbeRequest(const SessionIdentity& identity) {
    HallRecord record(probe_request::kBytes);
    RecordWriter writer(record);
    writeHallHeader(writer, cmd::kHallProbe, identity);
    return record;
}

// Leaves the source address and port zero. The receiver has to run stampProbeSource on the record
// before readProbeAnswer, or both read as 0.
HallRecord buildProbeAnswer() {
    HallRecord record(probe_answer::kBytes);
    RecordWriter writer(record);
    putCode(writer, cmd::kHallProbeAnswer);
    return record;
}

void stampProbeSource(std::span<std::uint8_t> record, std::uint32_t address, std::uint16_t port) {
    // The two fields fill bytes 22 to 27, so a record needs 28 bytes for the copy below to stay
    // inside it.
    if (record.size() < probe_answer::kBytes) return;
    // Only the two fields change; the writer would zero the whole record first.
    std::array<std::uint8_t, 6> source{};
    // Offsets 0 and 4 in this small buffer become 22 and 26 after the copy. Going through the
    // writer keeps the byte layout that readProbeAnswer expects.
    RecordWriter writer(source);
    writer.putU32(0, address);
    writer.putU16(4, port);
    std::copy(source.begin(), source.end(), record.begin() + probe_answer::kSourceAddress);
}

ProbeAnswer readProbeAnswer(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    return {reader.getU32(probe_answer::kSourceAddress), reader.getU16(probe_answer::kSourcePort)};
}

// The session key and word arrive only with the login answer, so the header is filled from an
// identity with just the user id set. The digest takes 33 bytes from 38, which puts the hall URL
// id at 71 and the end at 75.
HallRecord buildLoginRequest(const LoginRequest& request) {
    SessionIdentity identity;
    identity.userId = request.userId;
    HallRecord record(login_request::kBytes);
    RecordWriter writer(record);
    writeHallHeader(writer, cmd::kLogin, identity);
    writer.putI32(login_request::kInstanceKey, request.instanceKey);
    writer.putSs(login_request::kPasswordDigest, kDigestMax, request.passwordDigest);
    writer.putI32(login_request::kHallUrlId, request.hallUrlId);
    return record;
}

LoginRequest readLoginRequest(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    LoginRequest request;
    // The user id is part of the hall header, so it comes through readHallHeader, the counterpart
    // of writeHallHeader in the builder.
    request.userId = readHallHeader(record).userId;
    request.instanceKey = reader.getI32(login_request::kInstanceKey);
    request.passwordDigest = reader.getSs(login_request::kPasswordDigest, kDigestMax);
    request.hallUrlId = reader.getI32(login_request::kHallUrlId);
    return request;
}

// Builds the only record here whose size varies: a filter of 1000 bytes gives 1351 bytes.
HallRecord buildLoginAnswer(const LoginAnswer& answer) {
    using namespace login_answer;
    // The count travels as an int16, so the filter is cut to 32767 bytes. Without the limit, 40000
    // bytes would be cast to -25536, which readLoginAnswer takes as no filter. The template
    // argument is spelled out because the two values differ in type.
    const std::size_t filterBytes =
        std::min<std::size_t>(answer.wordFilter.size(), std::numeric_limits<std::int16_t>::max());
    HallRecord record(kWordFilter + filterBytes);
    RecordWriter writer(record);
    putCode(writer, cmd::kLoginAnswer);
    writer.putI32(kUserId, answer.userId);
    // kRefusalMax is the 50 of login_answer here; enter_room_answer has a constant of the same
    // name with 70. The using directive in each function decides which one applies.
    writer.putSs(kRefusal, kRefusalMax, answer.refusal);
    writer.putI32(kSessionKey, answer.sessionKey);
    writer.putI16(kSessionWord, answer.sessionWord);
    writer.putI32(kLoginKey, answer.loginKey);
    writer.putSs(kHallPage, kAddressMax, answer.hallPage);
    writer.putSs(kRoomPicturePrefix, kAddressMax, answer.roomPicturePrefix);
    writer.putSs(kNickname, kNicknameMax, answer.nickname);
    // This value and the next three are named after their offsets and pass through unchanged;
    // nothing here interprets them.
    writer.putI16(kValue314, answer.value314);
    writer.putI16(kValue316, answer.value316);
    writer.putI32(kValue318, answer.value318);
    writer.putI32(kValue322, answer.value322);
    writer.putI16(kUserType, answer.userType);
    writer.putI16(kMemberLevel, answer.memberLevel);
    writer.putI32(kRights, answer.rights);
    writer.putI16(kWordFilterBytes, static_cast<std::int16_t>(filterBytes));
    // The filter is raw data counted by the int16 at 345, so it has no length byte of its own and
    // does not go through putSs.
    writer.putBytes(
        kWordFilter,
        std::span(reinterpret_cast<const std::uint8_t*>(answer.wordFilter.data()), filterBytes));
    return record;
}

LoginAnswer readLoginAnswer(std::span<const std::uint8_t> record) {
    using namespace login_answer;
    const RecordReader reader(record);
    LoginAnswer answer;
    answer.userId = reader.getI32(kUserId);
    answer.refusal = reader.getSs(kRefusal, kRefusalMax);
    answer.sessionKey = reader.getI32(kSessionKey);
    answer.sessionWord = reader.getI16(kSessionWord);
    answer.loginKey = reader.getI32(kLoginKey);
    answer.hallPage = reader.getSs(kHallPage, kAddressMax);
    answer.roomPicturePrefix = reader.getSs(kRoomPicturePrefix, kAddressMax);
    answer.nickname = reader.getSs(kNickname, kNicknameMax);
    answer.value314 = reader.getI16(kValue314);
    answer.value316 = reader.getI16(kValue316);
    answer.value318 = reader.getI32(kValue318);
    answer.value322 = reader.getI32(kValue322);
    answer.userType = reader.getI16(kUserType);
    answer.memberLevel = reader.getI16(kMemberLevel);
    answer.rights = reader.getI32(kRights);
    // A negative count is no filter at all.
    const std::int16_t filterBytes = reader.getI16(kWordFilterBytes);
    // The sign test has to precede the cast, since -1 as a size_t would be a huge count. With a
    // count of 0 the string keeps its empty default.
    if (filterBytes > 0)
        answer.wordFilter = reader.getBytes(kWordFilter, static_cast<std::size_t>(filterBytes));
    return answer;
}

HallRecord buildLogoutRequest(const SessionIdentity& identity, std::int32_t instanceKey) {
    HallRecord record(logout_request::kBytes);
    RecordWriter writer(record);
    writeHallHeader(writer, cmd::kLogout, identity);
    writer.putI32(logout_request::kInstanceKey, instanceKey);
    return record;
}

std::int32_t readLogoutInstanceKey(std::span<const std::uint8_t> record) {
    return RecordReader(record).getI32(logout_request::kInstanceKey);
}

// Carries only the user id after the code, 8 + 4 = 12 bytes, and no session fields.
HallRecord buildRestartOrder(std::int32_t userId) {
    HallRecord record(restart_order::kBytes);
    RecordWriter writer(record);
    putCode(writer, cmd::kRestartOrder);
    writer.putI32(restart_order::kUserId, userId);
    return record;
}

std::int32_t readRestartOrder(std::span<const std::uint8_t> record) {
    return RecordReader(record).getI32(restart_order::kUserId);
}

// Works on a copy, so the caller's identity keeps its room id. Sharing the room's builder gives
// both keep-alives one layout, with the room id as the only difference.
HallRecord buildKeepAliveRequest(const SessionIdentity& identity) {
    SessionIdentity hall = identity;
    hall.roomId = 0;
    return buildRoomKeepAliveRequest(hall);
}

// Uses the room header, unlike the other requests here, which use the hall header or place their
// fields themselves.
HallRecord buildRoomKeepAliveRequest(const SessionIdentity& identity) {
    HallRecord record(keep_alive_request::kBytes);
    RecordWriter writer(record);
    writeRoomHeader(writer, cmd::kKeepAlive, identity);
    return record;
}

HallRecord buildKeepAliveAnswer(const KeepAliveAnswer& answer) {
    HallRecord record(keep_alive_answer::kBytes);
    RecordWriter writer(record);
    putCode(writer, cmd::kKeepAliveAnswer);
    writer.putI32(keep_alive_answer::kSessionKey, answer.sessionKey);
    writer.putI16(keep_alive_answer::kSessionWord, answer.sessionWord);
    return record;
}

KeepAliveAnswer readKeepAliveAnswer(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    return {reader.getI32(keep_alive_answer::kSessionKey),
            reader.getI16(keep_alive_answer::kSessionWord)};
}

// Places the identity's fields one by one and leaves out the room id. From 28 on the texts are
// packed: 28 + 31 = 59, 59 + 33 = 92 and 92 + 33 = 125, the size of the record.
HallRecord buildProfileRequest(const ProfileRequest& request) {
    using namespace profile_request;
    HallRecord record(kBytes);
    RecordWriter writer(record);
    putCode(writer, cmd::kChangeProfile);
    writer.putI32(kUserId, request.identity.userId);
    writer.putI32(kEntryKey, request.identity.entryKey);
    writer.putI32(kSessionKey, request.identity.sessionKey);
    writer.putI16(kSessionWord, request.identity.sessionWord);
    writer.putSs(kNickname, kNicknameMax, request.nickname);
    writer.putSs(kCurrentDigest, kDigestMax, request.currentDigest);
    writer.putSs(kNewDigest, kDigestMax, request.newDigest);
    return record;
}

// The room id of the returned identity is not part of this message and keeps its default.
ProfileRequest readProfileRequest(std::span<const std::uint8_t> record) {
    using namespace profile_request;
    const RecordReader reader(record);
    ProfileRequest request;
    request.identity.userId = reader.getI32(kUserId);
    request.identity.entryKey = reader.getI32(kEntryKey);
    request.identity.sessionKey = reader.getI32(kSessionKey);
    request.identity.sessionWord = reader.getI16(kSessionWord);
    request.nickname = reader.getSs(kNickname, kNicknameMax);
    request.currentDigest = reader.getSs(kCurrentDigest, kDigestMax);
    request.newDigest = reader.getSs(kNewDigest, kDigestMax);
    return request;
}

HallRecord buildProfileAnswer(std::int32_t result) {
    HallRecord record(profile_answer::kBytes);
    RecordWriter writer(record);
    putCode(writer, cmd::kChangeProfileAnswer);
    writer.putI32(profile_answer::kResult, result);
    return record;
}

std::int32_t readProfileAnswer(std::span<const std::uint8_t> record) {
    return RecordReader(record).getI32(profile_answer::kResult);
}

// The room asked about is a separate argument, apart from any room id in the identity. It fills
// the last four of the 34 bytes.
HallRecord buildRoomQuery(const SessionIdentity& identity, std::int32_t roomId) {
    HallRecord record(room_query::kBytes);
    RecordWriter writer(record);
    writeHallHeader(writer, cmd::kWhereIsRoom, identity);
    writer.putI32(room_query::kRoomId, roomId);
    return record;
}

std::int32_t readRoomQueryRoomId(std::span<const std::uint8_t> record) {
    return RecordReader(record).getI32(room_query::kRoomId);
}

HallRecord buildRoomQueryAnswer(const RoomQueryAnswer& answer) {
    HallRecord record(room_query_answer::kBytes);
    RecordWriter writer(record);
    putCode(writer, cmd::kWhereIsRoomAnswer);
    writer.putI32(room_query_answer::kResult, answer.result);
    writer.putI32(room_query_answer::kRoomId, answer.roomId);
    writer.putI32(room_query_answer::kNetworkLine, answer.networkLine);
    return record;
}

RoomQueryAnswer readRoomQueryAnswer(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    // Filled by position in the order of the struct's members; all three are int32, so the
    // compiler would not notice a swap.
    return {reader.getI32(room_query_answer::kResult), reader.getI32(room_query_answer::kRoomId),
            reader.getI32(room_query_answer::kNetworkLine)};
}

// Names the user by id, nickname and password digest, without a session key or word. The room
// password takes 21 bytes from 96, which leaves bytes 117 and 118 for the two flags.
HallRecord buildEnterRoomRequest(const EnterRoomRequest& request) {
    using namespace enter_room_request;
    HallRecord record(kBytes);
    RecordWriter writer(record);
    putCode(writer, cmd::kEnterRoom);
    writer.putI32(kUserId, request.userId);
    writer.putSs(kNickname, kNicknameMax, request.nickname);
    writer.putI32(kRoomId, request.roomId);
    writer.putSs(kPasswordDigest, kDigestMax, request.passwordDigest);
    writer.putSs(kRoomPassword, kRoomPasswordMax, request.roomPassword);
    writer.putU8(kHasVideoDevice, request.hasVideoDevice ? 1 : 0);
    writer.putU8(kHideFlag, request.hideFlag);
    return record;
}

EnterRoomRequest readEnterRoomRequest(std::span<const std::uint8_t> record) {
    using namespace enter_room_request;
    const RecordReader reader(record);
    EnterRoomRequest request;
    request.userId = reader.getI32(kUserId);
    request.nickname = reader.getSs(kNickname, kNicknameMax);
    request.roomId = reader.getI32(kRoomId);
    request.passwordDigest = reader.getSs(kPasswordDigest, kDigestMax);
    request.roomPassword = reader.getSs(kRoomPassword, kRoomPasswordMax);
    // The builder writes 1 or 0, but any other non-zero byte also reads as true. hideFlag keeps
    // its raw byte value instead.
    request.hasVideoDevice = reader.getU8(kHasVideoDevice) != 0;
    request.hideFlag = reader.getU8(kHideFlag);
    return request;
}

// The two nested records encode themselves and go in as blocks. The refusal takes 1 + 70 bytes
// from 20, so the descriptor starts at 91; it has 1468 bytes up to the own-user record at 1559,
// which has 210 up to the end.
HallRecord buildEnterRoomAnswer(const EnterRoomAnswer& answer) {
    using namespace enter_room_answer;
    HallRecord record(kBytes);
    RecordWriter writer(record);
    putCode(writer, cmd::kEnterRoomAnswer);
    writer.putI32(kRoomId, answer.roomId);
    writer.putSs(kRefusal, kRefusalMax, answer.refusal);
    writer.putBytes(kDescriptor, answer.room.encode());
    writer.putBytes(kOwnUser, answer.user.encode());
    return record;
}

EnterRoomAnswer readEnterRoomAnswer(std::span<const std::uint8_t> record) {
    using namespace enter_room_answer;
    const RecordReader reader(record);
    EnterRoomAnswer answer;
    answer.roomId = reader.getI32(kRoomId);
    answer.refusal = reader.getSs(kRefusal, kRefusalMax);
    // The decoder gets everything from 91 to the end of the record, including the own-user bytes
    // behind the descriptor, so it has to stop by its own layout.
    answer.room = RoomDescriptor::decode(tail(record, kDescriptor));
    // The explicit std::string makes a new string before the assignment replaces the text being
    // trimmed.
    answer.room.welcomeStyle = std::string(trimBlanks(answer.room.welcomeStyle));
    // Has to follow the trimming: raw is rebuilt from the descriptor so that code using the bytes
    // sees the same welcome style as code using the fields.
    answer.room.raw = answer.room.encode();
    answer.user = OwnUserRecord::decode(tail(record, kOwnUser));
    return answer;
}

}  // namespace kiv
