#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Ids.h"
#include "protocol/MessageHeaders.h"

namespace kiv {

// Layouts of the room's chat messages: chat lines and their relays, refusals, fun phrases and
// dice, in both directions. Offsets count from the start of the plaintext record.

inline constexpr std::size_t kMaxChatBytes = 1000;  // GBK bytes of one line's text

// ---- Chat line 19012 ----

namespace chat_request {
inline constexpr std::size_t kUserIdTo = 26;     // int32
inline constexpr std::size_t kNickNameTo = 30;   // SS[30]
inline constexpr std::size_t kImageFrom = 61;    // SS[10]
inline constexpr std::size_t kImageTo = 72;      // SS[10]
inline constexpr std::size_t kTimeText = 83;     // SS[8]
inline constexpr std::size_t kWhisper = 92;      // byte
inline constexpr std::size_t kAutoReply = 93;    // byte
inline constexpr std::size_t kTotalPrice = 94;   // int32
inline constexpr std::size_t kFontName = 99;     // SS[15]
inline constexpr std::size_t kFontSize = 115;    // int32, points
inline constexpr std::size_t kFontColour = 119;  // uint32, 0x00BBGGRR
inline constexpr std::size_t kFontStyles = 123;  // byte
inline constexpr std::size_t kTextLength = 124;  // int32
inline constexpr std::size_t kText = 128;        // the GBK text
}  // namespace chat_request

// A chat line as the room sends it.
struct ChatRequestArgs {
    std::int32_t userIdTo = 0;
    std::string_view nickNameTo;
    std::string_view imageFrom;
    std::string_view imageTo;
    std::string_view timeText;
    bool whisper = false;
    bool autoReply = false;
    std::int32_t totalPrice = 0;
    std::string_view fontName;
    std::int32_t fontSizePt = 0;
    std::uint32_t fontColour = 0;
    std::uint8_t fontStyles = 0;
    std::string_view html;  // UTF-8; goes out as GBK
};

struct ChatRequest {
    std::vector<std::uint8_t> record;
    bool cut = false;  // the line was longer than kMaxChatBytes and lost its end
    std::string html;  // UTF-8: what went out, after the cut
};

// A chat line relayed by the server (9013 or 19014); the reader cleans its texts for showing.
struct RelayedChat {
    std::int32_t speakerId = 0;
    std::string speakerName;
    std::int32_t targetId = 0;
    std::string targetName;
    std::string speakerPicture;
    std::string targetPicture;
    std::string timeText;
    bool whisper = false;
    bool autoReply = false;
    std::uint8_t passOn = 0;
    std::string fontName;
    std::int32_t fontSizePt = 0;
    std::uint32_t fontColour = 0;
    std::uint8_t fontStyles = 0;
    std::string text;  // without tags and line breaks
};

// The GBK line cut to kMaxChatBytes without splitting a double-byte character.
ChatRequest buildChatRequest(const SessionIdentity& identity, const ChatRequestArgs& line);
// The server's reading: the speaker's id from the header, his name left empty, the text as
// sent (GBK turned into UTF-8, markup kept). Nothing for a negative length; a length past the
// end or above kMaxChatBytes keeps what arrived within both.
std::optional<RelayedChat> readChatRequest(std::span<const std::uint8_t> record);

// ---- Relays 9013 (public) and 19014 (private) ----

// Nothing for a record that cannot hold its line: a negative length. A length past the end
// keeps what arrived.
std::optional<RelayedChat> readPublicChatRelay(std::span<const std::uint8_t> record);
std::optional<RelayedChat> readPrivateChatRelay(std::span<const std::uint8_t> record);
// The texts go out as GBK, the line cut to kMaxChatBytes without splitting a character.
std::vector<std::uint8_t> buildPublicChatRelay(const RelayedChat& line);
std::vector<std::uint8_t> buildPrivateChatRelay(const RelayedChat& line);

// ---- Refusal 19015 ----

namespace chat_refused {
inline constexpr std::size_t kUserIdTo = 47;  // int32
inline constexpr std::size_t kReason = 82;    // int32
inline constexpr std::size_t kBytes = 86;
}  // namespace chat_refused

enum class ChatRefusalReason : std::int32_t {
    PublicType = 1,
    PrivateType = 2,
    TargetGone = 3,
};

struct ChatRefused {
    UserId userIdTo{};
    std::int32_t reason = 0;  // a ChatRefusalReason, or a code this client does not know
};

ChatRefused readChatRefused(std::span<const std::uint8_t> record);
std::vector<std::uint8_t> buildChatRefused(UserId userIdTo, ChatRefusalReason reason);

// ---- Fun phrases 20022 / 20023 / 9084 ----

namespace fun_phrase_request {
inline constexpr std::size_t kUserIdTo = 26;  // int32, 0 = everybody
inline constexpr std::size_t kPhraseNo = 30;  // int32
}  // namespace fun_phrase_request

namespace fun_phrase_answer {
inline constexpr std::size_t kResult = 16;    // int32
inline constexpr std::size_t kUserIdTo = 20;  // int32, the request's key
inline constexpr std::size_t kBytes = 24;
}  // namespace fun_phrase_answer

namespace fun_phrase_delivery {
inline constexpr std::size_t kSenderId = 8;        // int32
inline constexpr std::size_t kTargetId = 16;       // int32
inline constexpr std::size_t kSenderName = 20;     // SS[30]
inline constexpr std::size_t kTargetName = 51;     // SS[30]
inline constexpr std::size_t kSenderPicture = 82;  // SS[10]
inline constexpr std::size_t kTargetPicture = 93;  // SS[10]
inline constexpr std::size_t kPhraseNo = 104;      // int32
inline constexpr std::size_t kTimeText = 108;      // SS[8]
inline constexpr std::size_t kBytes = 117;
}  // namespace fun_phrase_delivery

enum class FunPhraseResult : std::int32_t {
    Delivered = 0,
    ToSelf = 1,
    ReceiverGone = 2,
};

struct FunPhraseAnswer {
    UserId userIdTo{};
    std::int32_t result = 0;  // a FunPhraseResult, or a code this client does not know
};

struct FunPhraseDelivery {
    std::int32_t senderId = 0;
    std::int32_t targetId = 0;
    std::string senderName;
    std::string targetName;
    std::string senderPicture;
    std::string targetPicture;
    std::int32_t phraseNo = 0;
    // Up to kLastPhraseNo a phrase of the library, above it an action word.
    static constexpr std::int32_t kLastPhraseNo = 4000;
    bool isActionWord() const { return phraseNo > kLastPhraseNo; }
};

std::vector<std::uint8_t> buildFunPhraseRequest(const SessionIdentity& identity, UserId userIdTo,
                                                std::int32_t phraseNo);
struct FunPhraseRequest {
    UserId userIdTo{};
    std::int32_t phraseNo = 0;
};
FunPhraseRequest readFunPhraseRequest(std::span<const std::uint8_t> record);
FunPhraseAnswer readFunPhraseAnswer(std::span<const std::uint8_t> record);
std::vector<std::uint8_t> buildFunPhraseAnswer(FunPhraseResult result, UserId userIdTo);
// The names are cleaned for showing; the time text is left out, the local time replaces it.
FunPhraseDelivery readFunPhraseDelivery(std::span<const std::uint8_t> record);
std::vector<std::uint8_t> buildFunPhraseDelivery(const FunPhraseDelivery& delivery,
                                                 std::string_view timeText);

// ---- Dice 81041 / 8006 ----

namespace dice_request {
// The room header's first 20 bytes only: the nickname takes the session fields' place.
inline constexpr std::size_t kNickname = 20;  // SS[30]
inline constexpr std::size_t kTail = 51;      // int32 0, int16 0
inline constexpr std::size_t kTailWord = 55;
}  // namespace dice_request

namespace dice_thrown {
inline constexpr std::size_t kThrowerId = 8;  // int32
inline constexpr std::size_t kNickname = 16;  // SS[30]
inline constexpr std::size_t kFirst = 47;     // int32, 1..6
inline constexpr std::size_t kSecond = 51;    // int32, 1..6
inline constexpr std::size_t kBytes = 55;
}  // namespace dice_thrown

struct DiceThrown {
    UserId throwerId{};
    std::string nickname;  // cleaned of angle brackets
    std::int32_t first = 0;
    std::int32_t second = 0;
};

std::vector<std::uint8_t> buildDiceRequest(const SessionIdentity& identity,
                                           std::string_view nickName);
DiceThrown readDiceThrown(std::span<const std::uint8_t> record);
std::vector<std::uint8_t> buildDiceThrown(UserId throwerId, std::string_view nickname,
                                          std::int32_t first, std::int32_t second);

}  // namespace kiv
