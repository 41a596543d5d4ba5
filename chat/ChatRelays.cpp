#include "chat/ChatRelays.h"

#include "chat/HtmlEscape.h"
#include "chat/texts.h"
#include "foundation/Gbk.h"
#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"
#include "transport/Commands.h"
#include "transport/MessageEnvelope.h"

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

constexpr std::size_t kMaxRelayedBytes = 1000;

std::vector<std::uint8_t> buildRelay(std::int32_t code, const RelayedChat& line,
                                     const RelayLayout& at) {
    const std::string gbk = utf8ToGbk(line.text);
    const std::size_t textBytes = gbkFitLength(gbk, kMaxRelayedBytes);
    std::vector<std::uint8_t> record(at.text + textBytes);
    RecordWriter writer(record);
    writer.putI32(0, kMessageMagic);
    writer.putI32(4, code);
    writer.putI32(at.speakerId, line.speakerId);
    writer.putSs(16, 30, line.speakerName);
    writer.putI32(47, line.targetId);
    writer.putSs(51, 30, line.targetName);
    writer.putSs(at.speakerPicture, 10, line.speakerPicture);
    writer.putSs(at.targetPicture, 10, line.targetPicture);
    writer.putSs(at.time, 8, line.timeText);
    writer.putU8(at.whisper, line.whisper ? 1 : 0);
    writer.putU8(at.autoReply, line.autoReply ? 1 : 0);
    writer.putU8(at.passOn, line.passOn);
    writer.putSs(at.fontName, 15, line.fontName);
    writer.putI32(at.fontSize, line.fontSizePt);
    writer.putU32(at.fontColour, line.fontColour);
    writer.putU8(at.fontStyles, line.fontStyles);
    writer.putI32(at.length, static_cast<std::int32_t>(textBytes));
    writer.putBytes(at.text, {reinterpret_cast<const std::uint8_t*>(gbk.data()), textBytes});
    return record;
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

std::vector<std::uint8_t> buildPublicChatRelay(const RelayedChat& line) {
    return buildRelay(cmd::kPublicChatLine, line, kPublicLayout);
}

std::vector<std::uint8_t> buildPrivateChatRelay(const RelayedChat& line) {
    return buildRelay(cmd::kPrivateChatLine, line, kPrivateLayout);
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

std::vector<std::uint8_t> buildChatRefusal(std::int32_t userIdTo, std::int32_t reason) {
    std::vector<std::uint8_t> record = newRecord(cmd::kChatRefused, 86);
    RecordWriter writer(record);
    writer.putI32(47, userIdTo);
    writer.putI32(82, reason);
    return record;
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

std::vector<std::uint8_t> buildFunPhraseAnswer(std::int32_t result, std::int32_t userIdTo) {
    std::vector<std::uint8_t> record = newRecord(cmd::kFunPhraseAnswer, 24);
    RecordWriter writer(record);
    writer.putI32(16, result);
    writer.putI32(20, userIdTo);
    return record;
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

std::vector<std::uint8_t> buildFunPhraseDelivery(const FunPhraseDelivery& delivery,
                                                 std::string_view timeText) {
    std::vector<std::uint8_t> record = newRecord(cmd::kFunPhraseDelivered, 117);
    RecordWriter writer(record);
    writer.putI32(8, delivery.senderId);
    writer.putI32(16, delivery.targetId);
    writer.putSs(20, 30, delivery.senderName);
    writer.putSs(51, 30, delivery.targetName);
    writer.putSs(82, 10, delivery.senderPicture);
    writer.putSs(93, 10, delivery.targetPicture);
    writer.putI32(104, delivery.phraseNo);
    writer.putSs(108, 8, timeText);
    return record;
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

std::vector<std::uint8_t> buildDiceThrow(std::int32_t throwerId, std::string_view nickname,
                                         std::int32_t first, std::int32_t second) {
    std::vector<std::uint8_t> record = newRecord(cmd::kDiceThrown, 55);
    RecordWriter writer(record);
    writer.putI32(8, throwerId);
    writer.putSs(16, 30, nickname);
    writer.putI32(47, first);
    writer.putI32(51, second);
    return record;
}

}  // namespace kiv
