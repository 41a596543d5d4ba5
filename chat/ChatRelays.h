#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// A chat line relayed by the server (9013 or 19014), its texts cleaned for showing.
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

enum class RelayPlace : std::uint8_t { Nowhere, Public, Private };

// Who is watching: the own id, whether the speaker is blocked, the right to see whispers.
struct RelayViewer {
    std::int32_t userId = 0;
    bool speakerBlocked = false;
    bool seesWhispers = false;  // right 17
};

// Nothing for a record that cannot hold its line: a negative length. A length past the end
// keeps what arrived.
std::optional<RelayedChat> readPublicChatRelay(std::span<const std::uint8_t> record);
std::optional<RelayedChat> readPrivateChatRelay(std::span<const std::uint8_t> record);
// The server's side of the two relays: the texts go out as GBK, the line cut to its first
// 1000 bytes without splitting a character.
std::vector<std::uint8_t> buildPublicChatRelay(const RelayedChat& line);
std::vector<std::uint8_t> buildPrivateChatRelay(const RelayedChat& line);
// Where a relayed line goes; Private also marks the room's tab and flashes the window.
RelayPlace placePublicChatRelay(const RelayedChat& line, const RelayViewer& viewer);
RelayPlace placePrivateChatRelay(const RelayedChat& line, const RelayViewer& viewer);

struct ChatRefusal {
    std::string text;
    std::int32_t userIdTo = 0;
    bool removeTarget = false;  // the addressed member has left
};
// 19015; nothing for an unknown reason.
std::optional<ChatRefusal> readChatRefusal(std::span<const std::uint8_t> record);
enum ChatRefusalReason : std::int32_t {
    kRefusedPublicType = 1,
    kRefusedPrivateType = 2,
    kRefusedTargetGone = 3,
};
std::vector<std::uint8_t> buildChatRefusal(std::int32_t userIdTo, std::int32_t reason);

struct FunPhraseAnswer {
    std::int32_t userIdTo = 0;        // the pending request's key
    std::optional<std::string> text;  // nothing for a result of 0 or below
};
// 20023.
FunPhraseAnswer readFunPhraseAnswer(std::span<const std::uint8_t> record);
enum FunPhraseResult : std::int32_t {
    kPhraseDelivered = 0,
    kPhraseToSelf = 1,
    kPhraseReceiverGone = 2,
};
std::vector<std::uint8_t> buildFunPhraseAnswer(std::int32_t result, std::int32_t userIdTo);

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
// 9084; the time text is left out, the local time replaces it.
FunPhraseDelivery readFunPhraseDelivery(std::span<const std::uint8_t> record);
std::vector<std::uint8_t> buildFunPhraseDelivery(const FunPhraseDelivery& delivery,
                                                 std::string_view timeText);

struct DiceThrow {
    std::string prefix;  // markup with the thrower's name as text
    std::int32_t first = 0;
    std::int32_t second = 0;
};
// 8006.
DiceThrow readDiceThrow(std::span<const std::uint8_t> record);
std::vector<std::uint8_t> buildDiceThrow(std::int32_t throwerId, std::string_view nickname,
                                         std::int32_t first, std::int32_t second);

}  // namespace kiv
