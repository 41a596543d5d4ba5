/*
 * Holds the fixed list of protocol messages and answers lookups by command code. Four small
 * constexpr functions turn a code, a length and a label into a CommandInfo, and their results fill
 * one table at compile time. A compile-time check proves the table ascending and free of repeats,
 * and findCommand depends on that for its binary search. Nothing here changes at run time, so
 * callers can share the table without locking and keep the pointers and spans they get.
 */
#include "protocol/Commands.h"

#include <algorithm>
#include <array>

namespace kiv {
namespace {

using enum Direction;

// Entry for a message that only the client sends and whose length is fixed. The length covers the
// whole record with its header: login has 75, the same number as login_request::kBytes in
// protocol/HallMessages.h, so the two places have to change together.
constexpr CommandInfo request(std::int32_t code, std::uint16_t length, std::string_view name) {
    // The braces fill CommandInfo by position, so this order has to follow the order of the
    // struct's members.
    return {code, ToServer, length, false, name};
}
// Entry for a request whose last part is a text of varying size. Chat is listed with 128, so a
// chat with 10 bytes of text is 138 bytes long in total.
constexpr CommandInfo requestWithText(std::int32_t code, std::uint16_t length,
                                      std::string_view name) {
    return {code, ToServer, length, true, name};
}
// Entry for a message that travels both ways under one code, such as 20091. The length describes
// the client's own sending.
constexpr CommandInfo relayed(std::int32_t code, std::uint16_t length, std::string_view name) {
    return {code, Both, length, false, name};
}
// Takes no length, since the table records only what the client sends. The stored 0 does not mean
// an empty message: the login answer has 0 here although its fixed part alone is 351 bytes.
constexpr CommandInfo fromServer(std::int32_t code, std::string_view name) {
    return {code, ToClient, 0, false, name};
}

// Rows stand in ascending order of the numeric code, not in the topic order of the constants in
// the header. A new row goes where its number belongs: 10021 comes after 10009 and before 10140.
// std::to_array takes the size from the list, so there is no count to update.
constexpr auto kTable = std::to_array<CommandInfo>({
    fromServer(cmd::kMicStateList, "mic state list"),
    fromServer(cmd::kSystemAnnouncement, "system announcement"),
    fromServer(cmd::kLuxuryGiftList, "recent luxury gift list"),
    fromServer(cmd::kLoudspeakerMessage, "loudspeaker message"),
    fromServer(cmd::kGiftBroadcast, "gift broadcast to all rooms"),
    fromServer(cmd::kRoomRestartNotice, "room restart notice"),
    fromServer(cmd::kDiceThrown, "dice thrown"),
    fromServer(cmd::kMemberMuted, "member muted or unmuted"),
    fromServer(cmd::kGiftStripRecord, "gift strip record"),
    fromServer(cmd::kGameWin, "game win broadcast"),
    fromServer(cmd::kMicQueuePositions, "mic queue positions"),
    fromServer(cmd::kRoomInfoChanged, "room information changed"),
    fromServer(cmd::kManagerChanged, "manager added or removed"),
    fromServer(cmd::kMemberLeft, "member left the room"),
    fromServer(cmd::kTempManagerRemoved, "temporary manager removed"),
    fromServer(cmd::kMemberTookMic, "member took a mic"),
    fromServer(cmd::kMicTimeAdded, "mic time added"),
    fromServer(cmd::kMicQueueReordered, "mic queue reordered"),
    fromServer(cmd::kMemberEntered, "member entered the room"),
    fromServer(cmd::kMemberClosedVideo, "member closed the video"),
    fromServer(cmd::kRoomNoticePublished, "room notice published"),
    fromServer(cmd::kMemberKicked, "member kicked out"),
    fromServer(cmd::kPublicChatLine, "public chat line"),
    fromServer(cmd::kMemberLeftMic, "member left a mic"),
    fromServer(cmd::kTempManagerAdded, "temporary manager added"),
    fromServer(cmd::kManagerAdded, "manager added"),
    fromServer(cmd::kGiftGiven, "gift given"),
    fromServer(cmd::kFunPhraseDelivered, "fun phrase delivered"),
    request(cmd::kRegister, 586, "registration"),
    fromServer(cmd::kRegisterAnswer, "registration answer"),
    request(cmd::kHallProbe, 75, "hall server probe"),
    fromServer(cmd::kHallProbeAnswer, "hall server probe answer"),
    request(cmd::kKeepAlive, 32, "keep-alive"),
    fromServer(cmd::kKeepAliveAnswer, "keep-alive answer"),
    fromServer(cmd::kCoinBalance, "own coin balance"),
    requestWithText(cmd::kRoomNotice, 65, "room notice"),
    request(cmd::kLogin, 75, "login"),
    fromServer(cmd::kLoginAnswer, "login answer"),
    request(cmd::kLogout, 32, "logout"),
    fromServer(cmd::kRestartOrder, "restart order"),
    fromServer(cmd::kMediaSendingGranted, "own media sending granted"),
    request(cmd::kMemberInfo, 30, "member information"),
    fromServer(cmd::kMemberInfoAnswer, "member information answer"),
    request(cmd::kKick, 31, "kick"),
    fromServer(cmd::kForcedExit, "kick answer, forced exit"),
    request(cmd::kMemberIp, 32, "member IP"),
    fromServer(cmd::kMemberIpAnswer, "member IP answer"),
    requestWithText(cmd::kChat, 128, "chat"),
    fromServer(cmd::kFeeMicEnded, "fee private mic watching ended"),
    fromServer(cmd::kPrivateChatLine, "private chat line"),
    fromServer(cmd::kChatRefused, "chat refused"),
    request(cmd::kAddTempManager, 30, "add temporary manager"),
    request(cmd::kAddManager, 30, "add manager"),
    request(cmd::kBookmarkRoom, 26, "bookmark room"),
    fromServer(cmd::kBookmarkAnswer, "room bookmark answer"),
    request(cmd::kChangeProfile, 125, "change own profile or password"),
    fromServer(cmd::kChangeProfileAnswer, "profile change answer"),
    request(cmd::kMute, 31, "mute"),
    fromServer(cmd::kMuteAnswer, "mute answer"),
    request(cmd::kWhereIsRoom, 34, "room server query"),
    fromServer(cmd::kWhereIsRoomAnswer, "room server answer"),
    request(cmd::kEnterRoom, 119, "enter room"),
    fromServer(cmd::kEnterRoomAnswer, "enter-room answer"),
    request(cmd::kJoin, 76, "join"),
    request(cmd::kLeave, 26, "leave"),
    fromServer(cmd::kMemberEnteredNotice, "member entered (plain notice)"),
    fromServer(cmd::kMemberLeftNotice, "member left (plain notice)"),
    request(cmd::kGiveGift, 84, "give gift"),
    fromServer(cmd::kGiveGiftAnswer, "gift answer"),
    request(cmd::kFunPhrase, 84, "fun phrase"),
    fromServer(cmd::kFunPhraseAnswer, "fun phrase answer"),
    fromServer(cmd::kGiftExchangeAnswer, "gift exchange answer"),
    fromServer(cmd::kPrivateVideoFailed, "private video request failed"),
    relayed(cmd::kPrivateVideoRequest, 64, "private video request"),
    relayed(cmd::kPrivateVideoAnswer, 56, "private video answer"),
    fromServer(cmd::kPrivateVideoGranted, "private video connection granted"),
    fromServer(cmd::kJoinAnswer, "join answer"),
    fromServer(cmd::kMemberList, "member list"),
    fromServer(cmd::kPublicMicList, "public mic list"),
    fromServer(cmd::kMemberListQuiet, "member list without notices"),
    fromServer(cmd::kScoreIncrement, "own score increment"),
    relayed(cmd::kStopWatching, 61, "stop watching a private mic"),
    relayed(cmd::kForbidWatching, 61, "forbid watching a private mic"),
    fromServer(cmd::kWatcherJoined, "member watches the own private mic"),
    fromServer(cmd::kFeeMicRequirement, "fee mic gift requirement"),
    request(cmd::kFeeMicGift, 43, "fee mic gift"),
    fromServer(cmd::kFeeMicGiftAnswer, "fee mic gift answer"),
    request(cmd::kMicRequest, 31, "mic request"),
    fromServer(cmd::kMicRequestAnswer, "mic request answer"),
    request(cmd::kForceOffMic, 61, "force off mic"),
    fromServer(cmd::kForceOffMicAnswer, "force-off-mic answer"),
    request(cmd::kLeaveMic, 26, "leave mic"),
    request(cmd::kPutOnMic, 68, "put on mic"),
    fromServer(cmd::kPutOnMicAnswer, "put-on-mic answer"),
    request(cmd::kAddMicTime, 62, "add mic time"),
    fromServer(cmd::kAddMicTimeAnswer, "add-mic-time answer"),
    request(cmd::kReorderMicQueue, 36, "reorder mic queue"),
    fromServer(cmd::kReorderMicQueueAnswer, "mic queue reorder answer"),
    request(cmd::kRoomSettingsRequest, 26, "room settings request"),
    fromServer(cmd::kRoomSettings, "room settings"),
    request(cmd::kRoomSettingsSave, 1482, "room settings save"),
    request(cmd::kBlackUserListRequest, 26, "black-user list request"),
    fromServer(cmd::kBlackUserList, "black-user list"),
    request(cmd::kBlackUserChange, 32, "black user add or remove"),
    request(cmd::kBlackIpListRequest, 26, "black-IP list request"),
    fromServer(cmd::kBlackIpList, "black-IP list"),
    request(cmd::kBlackIpChange, 44, "black IP add or remove"),
    request(cmd::kManagerListRequest, 26, "manager list request"),
    fromServer(cmd::kManagerList, "manager list"),
    request(cmd::kManagerChange, 32, "manager add or remove"),
    fromServer(cmd::kBlackUserAddAnswer, "add black user answer"),
    request(cmd::kTempManagerListRequest, 26, "temporary manager list request"),
    fromServer(cmd::kTempManagerList, "temporary manager list"),
    request(cmd::kTempManagerRemove, 32, "temporary manager removal"),
    fromServer(cmd::kManagerChangeAnswer, "add or remove manager answer"),
    requestWithText(cmd::kLoudspeaker, 118, "loudspeaker message"),
    fromServer(cmd::kCoinBalanceChange, "coin balance change"),
    request(cmd::kDice, 63, "dice"),
    request(cmd::kAccountQuery, 16, "account query"),
    fromServer(cmd::kAccountFigures, "own coins and score"),
});

// Compares each row with the one before it, starting at index 1 so that i - 1 stays in range.
constexpr bool sortedByCode() {
    for (size_t i = 1; i < kTable.size(); ++i) {
        // Equality fails too, because of two rows with one code findCommand could reach only the
        // first. The neighbours 8007 and 8009 pass; swapped, 8009 >= 8007 would return false.
        if (kTable[i - 1].code >= kTable[i].code) return false;
    }
    return true;
}
// Turns a misplaced or repeated row into a build error. Without it such a table would compile, and
// std::lower_bound could miss codes that are in it.
static_assert(sortedByCode(), "the command table must stay sorted by code, without repeats");

}  // namespace

// The span points into kTable, which has static storage, so it stays valid for the whole run and
// copies nothing.
std::span<const CommandInfo> allCommands() {
    return kTable;
}

// Finds the first row whose code is not below the wanted one, then tests for an exact match. For
// 8008 the search stops at the row of 8009, the codes differ and the result is nullptr; for 8009
// it stops at the same row and returns it. The pointer refers to the table itself, so callers must
// not free it.
const CommandInfo* findCommand(std::int32_t code) {
    const auto it =
        std::lower_bound(kTable.begin(), kTable.end(), code,
                         [](const CommandInfo& info, std::int32_t c) { return info.code < c; });
    // The end test has to come first: a code above the last row, such as 90000, gives end(), which
    // must not be dereferenced.
    return it != kTable.end() && it->code == code ? &*it : nullptr;
}

}  // namespace kiv
