#include "chat/ChatRelays.h"

#include "chat/HtmlEscape.h"
#include "chat/texts.h"
#include "foundation/Gbk.h"
#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"

namespace kiv {

namespace {

// Where the fields of the two relays sit; they differ from the speaker's id on.
struct RelayLayout {
    std::size_t speakerId, speakerPicture, targetPicture, time, whisper, autoReply, passOn,
        fontName, fontSize, fontColour, fontStyles, length, text;
};

constexpr RelayLayout kPublicLayout{8, 82, 93, 104, 113, 114, 115, 116, 132, 136, 140, 141, 145};
constexpr RelayLayout kPrivateLayout{82, 86, 97, 108, 117, 118, 119, 120, 136, 140, 144, 145, 149};

std::optional<RelayedChat> readRelay(std::span<const std::uint8_t> record, const RelayLayout& at) {
    const RecordReader reader(record);
    const std::int32_t length = reader.getI32(at.length);
    if (length < 0) return std::nullopt;
    RelayedChat line;
    line.speakerId = reader.getI32(at.speakerId);
    line.speakerName = stripAngleBrackets(reader.getSs(16, 30));
    line.targetId = reader.getI32(47);
    line.targetName = stripAngleBrackets(reader.getSs(51, 30));
    line.speakerPicture = reader.getSs(at.speakerPicture, 10);
    line.targetPicture = reader.getSs(at.targetPicture, 10);
    line.timeText = reader.getSs(at.time, 8);
    line.whisper = reader.getU8(at.whisper) != 0;
    line.autoReply = reader.getU8(at.autoReply) != 0;
    line.passOn = reader.getU8(at.passOn);
    line.fontName = reader.getSs(at.fontName, 15);
    line.fontSizePt = reader.getI32(at.fontSize);
    line.fontColour = reader.getU32(at.fontColour);
    line.fontStyles = reader.getU8(at.fontStyles);
    line.text =
        stripTagsJoinLines(gbkToUtf8(reader.getBytes(at.text, static_cast<std::size_t>(length))));
    return line;
}

// Shared steps: blocked and own lines are dropped, lines to the own user go private.
std::optional<RelayPlace> placeCommon(const RelayedChat& line, const RelayViewer& viewer) {
    if (viewer.speakerBlocked || line.speakerId == viewer.userId) return RelayPlace::Nowhere;
    if (line.targetId == viewer.userId) return RelayPlace::Private;
    return std::nullopt;
}

}  // namespace

std::optional<RelayedChat> readPublicChatRelay(std::span<const std::uint8_t> record) {
    return readRelay(record, kPublicLayout);
}

std::optional<RelayedChat> readPrivateChatRelay(std::span<const std::uint8_t> record) {
    return readRelay(record, kPrivateLayout);
}

RelayPlace placePublicChatRelay(const RelayedChat& line, const RelayViewer& viewer) {
    if (const std::optional<RelayPlace> place = placeCommon(line, viewer)) return *place;
    return line.whisper ? RelayPlace::Nowhere : RelayPlace::Public;
}

RelayPlace placePrivateChatRelay(const RelayedChat& line, const RelayViewer& viewer) {
    if (const std::optional<RelayPlace> place = placeCommon(line, viewer)) return *place;
    return viewer.seesWhispers ? RelayPlace::Public : RelayPlace::Nowhere;
}

std::optional<ChatRefusal> readChatRefusal(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    const std::int32_t userIdTo = reader.getI32(47);
    switch (reader.getI32(82)) {
        case 1:
            return ChatRefusal{std::string(chat_text::kRefusedPublicLevel), userIdTo, false};
        case 2:
            return ChatRefusal{std::string(chat_text::kRefusedPrivateLevel), userIdTo, false};
        case 3:
            return ChatRefusal{std::string(chat_text::kRefusedGone), userIdTo, true};
        default:
            return std::nullopt;
    }
}

FunPhraseAnswer readFunPhraseAnswer(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    FunPhraseAnswer answer{reader.getI32(20), std::nullopt};
    switch (reader.getI32(16)) {
        case 1:
            answer.text = std::string(chat_text::kPhraseToSelf);
            break;
        case 2:
            answer.text = std::string(chat_text::kPhraseReceiverGone);
            break;
        default:
            break;
    }
    return answer;
}

FunPhraseDelivery readFunPhraseDelivery(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    FunPhraseDelivery delivery;
    delivery.senderId = reader.getI32(8);
    delivery.targetId = reader.getI32(16);
    delivery.senderName = stripAngleBrackets(reader.getSs(20, 30));
    delivery.targetName = stripAngleBrackets(reader.getSs(51, 30));
    delivery.senderPicture = reader.getSs(82, 10);
    delivery.targetPicture = reader.getSs(93, 10);
    delivery.phraseNo = reader.getI32(104);
    return delivery;
}

DiceThrow readDiceThrow(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    const std::int32_t throwerId = reader.getI32(8);
    std::string text(chat_text::kDiceSystem);
    appendEscapedHtml(text, stripAngleBrackets(reader.getSs(16, 30)));
    text += "(" + std::to_string(throwerId) + ")";
    text += chat_text::kDiceThrows;
    // The bold is closed so that it cannot run on into the dice and later lines.
    return {"<FONT STYLE=\"font: 10pt;margin-left:5px\"><b>" + text + "</b></FONT>",
            reader.getI32(47), reader.getI32(51)};
}

}  // namespace kiv
