/*
 * Gives protocol messages named numbers and describes them for lookup at run time. Code that
 * builds a message uses the constants in cmd directly, while code that holds only a number can ask
 * findCommand for the CommandInfo behind it. The constants are grouped by topic and the table by
 * number, so a new message needs both a constant here and a row in protocol/Commands.cpp. A
 * constant without a row still compiles, but findCommand returns nullptr for its code.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kiv {

// Every application message the client exchanges with the hall and room servers, in one
// table: code, direction and the length the client sends. Append-only: a code never changes
// meaning.

enum class Direction : std::uint8_t {
    // Directions are seen from the client, so these are the messages it builds and sends.
    ToServer,
    ToClient,
    Both,  // a member's request that the server relays to another member
};

// One row of the command table. The helper functions in protocol/Commands.cpp fill it by position,
// so moving, adding or removing a member means changing their braces as well.
struct CommandInfo {
    // The key of findCommand, unique within the table. Hall records carry the same number at byte
    // offset 4, right after the magic.
    std::int32_t code;
    // Both is a value of its own and not a combination of bits, so a test for messages the client
    // may send has to accept ToServer and Both.
    Direction direction;
    // Total length of a request as sent; for a request that ends in a counted text this is
    // the length without the text. 0 for messages that only servers build.
    std::uint16_t length;
    // True for the room notice, chat and loudspeaker requests. For these, length is the least size
    // of a sent record and not its exact size.
    bool endsInText;
    // A label for people. It refers to a string literal, so it stays valid without an owner.
    std::string_view name;
};

namespace cmd {
// Hall server and registration.
inline constexpr std::int32_t kRegister = 10001;
// The answer is one above its request here, but that is no general rule: join is 20013 with its
// answer at 20111, and a manager change is 80012 with 80040. Use the answer's constant instead of
// adding one.
inline constexpr std::int32_t kRegisterAnswer = 10002;
inline constexpr std::int32_t kHallProbe = 10008;
inline constexpr std::int32_t kHallProbeAnswer = 10009;
inline constexpr std::int32_t kLogin = 11000;
inline constexpr std::int32_t kLoginAnswer = 11001;
inline constexpr std::int32_t kLogout = 11002;
// Next to the logout code by number but not an answer to it: this is a message of the server's own
// that carries a user id.
inline constexpr std::int32_t kRestartOrder = 11003;
inline constexpr std::int32_t kKeepAlive = 10021;
inline constexpr std::int32_t kKeepAliveAnswer = 10022;
inline constexpr std::int32_t kChangeProfile = 19021;
inline constexpr std::int32_t kChangeProfileAnswer = 19022;
inline constexpr std::int32_t kWhereIsRoom = 20007;
inline constexpr std::int32_t kWhereIsRoomAnswer = 20008;
inline constexpr std::int32_t kEnterRoom = 20010;
inline constexpr std::int32_t kEnterRoomAnswer = 20011;

// Room: requests.
inline constexpr std::int32_t kRoomNotice = 10187;
inline constexpr std::int32_t kMemberInfo = 19001;
inline constexpr std::int32_t kKick = 19003;
inline constexpr std::int32_t kMemberIp = 19009;
// The server's side of chat uses other codes: 9013 for a public line, 19014 for a private one and
// 19015 for a refusal.
inline constexpr std::int32_t kChat = 19012;
inline constexpr std::int32_t kAddTempManager = 19017;
inline constexpr std::int32_t kAddManager = 19018;
inline constexpr std::int32_t kBookmarkRoom = 19019;
inline constexpr std::int32_t kMute = 19111;
inline constexpr std::int32_t kJoin = 20013;
inline constexpr std::int32_t kLeave = 20015;
inline constexpr std::int32_t kGiveGift = 20020;
inline constexpr std::int32_t kFunPhrase = 20022;
// This code and the next, like 21098 and 21099, are listed as Both, so the client has to expect
// them as incoming messages too.
inline constexpr std::int32_t kPrivateVideoRequest = 20091;
inline constexpr std::int32_t kPrivateVideoAnswer = 20092;
inline constexpr std::int32_t kStopWatching = 21098;
inline constexpr std::int32_t kForbidWatching = 21099;
inline constexpr std::int32_t kFeeMicGift = 21105;
inline constexpr std::int32_t kMicRequest = 30001;
inline constexpr std::int32_t kForceOffMic = 30011;
// Has no answer row of its own in the table; 9014 is the server's message about a member leaving a
// mic.
inline constexpr std::int32_t kLeaveMic = 30021;
inline constexpr std::int32_t kPutOnMic = 30031;
inline constexpr std::int32_t kAddMicTime = 30033;
inline constexpr std::int32_t kReorderMicQueue = 30035;
inline constexpr std::int32_t kRoomSettingsRequest = 80001;
inline constexpr std::int32_t kRoomSettingsSave = 80003;
inline constexpr std::int32_t kBlackUserListRequest = 80004;
inline constexpr std::int32_t kBlackUserChange = 80006;
inline constexpr std::int32_t kBlackIpListRequest = 80007;
inline constexpr std::int32_t kBlackIpChange = 80009;
inline constexpr std::int32_t kManagerListRequest = 80010;
// One letter away from kManagerChanged, which is 8014 and comes from the server.
// kTempManagerRemove and kTempManagerRemoved differ in the same way.
inline constexpr std::int32_t kManagerChange = 80012;
inline constexpr std::int32_t kTempManagerListRequest = 80025;
inline constexpr std::int32_t kTempManagerRemove = 80027;
inline constexpr std::int32_t kLoudspeaker = 81018;
inline constexpr std::int32_t kDice = 81041;
inline constexpr std::int32_t kAccountQuery = 81111;

// Room: messages from the server.
inline constexpr std::int32_t kMicStateList = 8000;
inline constexpr std::int32_t kSystemAnnouncement = 8001;
inline constexpr std::int32_t kLuxuryGiftList = 8002;
inline constexpr std::int32_t kLoudspeakerMessage = 8003;
inline constexpr std::int32_t kGiftBroadcast = 8004;
inline constexpr std::int32_t kRoomRestartNotice = 8005;
inline constexpr std::int32_t kDiceThrown = 8006;
inline constexpr std::int32_t kMemberMuted = 8007;
inline constexpr std::int32_t kGiftStripRecord = 8009;
inline constexpr std::int32_t kGameWin = 8010;
inline constexpr std::int32_t kMicQueuePositions = 8011;
inline constexpr std::int32_t kRoomInfoChanged = 8013;
inline constexpr std::int32_t kManagerChanged = 8014;
inline constexpr std::int32_t kMemberLeft = 8016;
inline constexpr std::int32_t kTempManagerRemoved = 8028;
inline constexpr std::int32_t kMemberTookMic = 8033;
inline constexpr std::int32_t kMicTimeAdded = 8034;
inline constexpr std::int32_t kMicQueueReordered = 8035;
inline constexpr std::int32_t kMemberEntered = 8041;
inline constexpr std::int32_t kMemberClosedVideo = 8098;
inline constexpr std::int32_t kRoomNoticePublished = 8888;
inline constexpr std::int32_t kMemberKicked = 9005;
inline constexpr std::int32_t kPublicChatLine = 9013;
inline constexpr std::int32_t kMemberLeftMic = 9014;
inline constexpr std::int32_t kTempManagerAdded = 9018;
inline constexpr std::int32_t kManagerAdded = 9019;
inline constexpr std::int32_t kGiftGiven = 9083;
inline constexpr std::int32_t kFunPhraseDelivered = 9084;
inline constexpr std::int32_t kCoinBalance = 10140;
inline constexpr std::int32_t kMediaSendingGranted = 11107;
inline constexpr std::int32_t kMemberInfoAnswer = 19002;
// The table labels this code as both kick answer and forced exit, so the code alone does not tell
// the two uses apart.
inline constexpr std::int32_t kForcedExit = 19004;
inline constexpr std::int32_t kMemberIpAnswer = 19010;
inline constexpr std::int32_t kFeeMicEnded = 19013;
inline constexpr std::int32_t kPrivateChatLine = 19014;
inline constexpr std::int32_t kChatRefused = 19015;
inline constexpr std::int32_t kBookmarkAnswer = 19020;
inline constexpr std::int32_t kMuteAnswer = 19112;
// Separate from 8041 and 8016, which also report members entering and leaving; the table marks
// 20016 and 20017 as plain notices.
inline constexpr std::int32_t kMemberEnteredNotice = 20016;
inline constexpr std::int32_t kMemberLeftNotice = 20017;
inline constexpr std::int32_t kGiveGiftAnswer = 20021;
inline constexpr std::int32_t kFunPhraseAnswer = 20023;
inline constexpr std::int32_t kGiftExchangeAnswer = 20031;
inline constexpr std::int32_t kPrivateVideoFailed = 20090;
inline constexpr std::int32_t kPrivateVideoGranted = 20097;
inline constexpr std::int32_t kJoinAnswer = 20111;
inline constexpr std::int32_t kMemberList = 20121;
inline constexpr std::int32_t kPublicMicList = 20122;
inline constexpr std::int32_t kMemberListQuiet = 20123;
inline constexpr std::int32_t kScoreIncrement = 20221;
inline constexpr std::int32_t kWatcherJoined = 21100;
inline constexpr std::int32_t kFeeMicRequirement = 21101;
inline constexpr std::int32_t kFeeMicGiftAnswer = 21106;
inline constexpr std::int32_t kMicRequestAnswer = 30002;
inline constexpr std::int32_t kForceOffMicAnswer = 30012;
inline constexpr std::int32_t kPutOnMicAnswer = 30032;
inline constexpr std::int32_t kAddMicTimeAnswer = 30034;
inline constexpr std::int32_t kReorderMicQueueAnswer = 30036;
inline constexpr std::int32_t kRoomSettings = 80002;
inline constexpr std::int32_t kBlackUserList = 80005;
inline constexpr std::int32_t kBlackIpList = 80008;
inline constexpr std::int32_t kManagerList = 80011;
inline constexpr std::int32_t kBlackUserAddAnswer = 80013;
inline constexpr std::int32_t kTempManagerList = 80026;
inline constexpr std::int32_t kManagerChangeAnswer = 80040;
// Labelled as a change, while 10140 is the balance itself, so the two are not interchangeable.
inline constexpr std::int32_t kCoinBalanceChange = 81020;
inline constexpr std::int32_t kAccountFigures = 81112;
}  // namespace cmd

// The whole table, sorted by code.
std::span<const CommandInfo> allCommands();
// The entry for `code`, or nullptr for a code the client does not use.
const CommandInfo* findCommand(std::int32_t code);

}  // namespace kiv
