/*
 * Turns chat lines, their relays, refusals, fun phrases and dice throws into wire records and
 * back. Builders size a record and then place each field through RecordWriter at fixed offsets;
 * readers fetch fields from the same offsets through RecordReader, so changing an offset moves
 * both sides together. Text is UTF-8 in the structs and GBK on the wire, which is why text lengths
 * are measured after conversion. The public and private relays share one reader and one builder,
 * and a RelayLayout tells them where the fields sit. No state is kept between calls.
 */
#include "protocol/ChatMessages.h"

#include <algorithm>

#include "foundation/Gbk.h"
#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"
#include "protocol/Commands.h"
#include "transport/MessageEnvelope.h"

namespace kiv {
namespace {

// These limits count text bytes only. An SS field also has a length byte in front, so SS[30] at
// offset 16 fills 31 bytes and the next field starts at 47.
constexpr std::size_t kNicknameMax = 30;
constexpr std::size_t kPictureMax = 10;
constexpr std::size_t kTimeMax = 8;
constexpr std::size_t kFontNameMax = 15;
constexpr std::size_t kLongestEscapeBytes = 8;  // "&#65535;"

// The code must be one that findCommand knows, because its result is dereferenced at once.
std::size_t lengthOf(std::int32_t code) {
    return findCommand(code)->length;
}

// A cut line ends before a tag or an escaped character that would lose its end: half a mark
// shows as neither the mark nor its text.
std::size_t withoutSplitMark(std::string_view gbk, std::size_t length) {
    // Searching single bytes works in GBK text: the second byte of a double-byte character is 0x40
    // or higher, while '<', '>', '&' and ';' all lie below that. A cut at one of these marks
    // therefore never splits a character.
    const std::string_view kept = gbk.substr(0, length);
    const std::size_t tag = kept.rfind('<');
    // Only the last '<' matters. With "ab<i" cut at 4, the '<' at 2 has no '>' after it, so the
    // length drops to 2.
    if (tag != std::string_view::npos && kept.find('>', tag) == std::string_view::npos)
        length = tag;
    // The search runs on what the tag step left, so an '&' inside a dropped tag is not considered.
    // In "hi &am" the '&' at 3 has no ';' and is 3 bytes from the end, so the length becomes 3. An
    // '&' more than 8 bytes from the end is too far back to be a cut escape and stays as plain
    // text.
    const std::size_t escape = kept.substr(0, length).rfind('&');
    if (escape != std::string_view::npos &&
        kept.substr(0, length).find(';', escape) == std::string_view::npos &&
        length - escape <= kLongestEscapeBytes)
        length = escape;
    return length;
}

// The result is a view into the text, not a copy: the string must outlive it and stay unchanged,
// and count must not exceed its size.
std::span<const std::uint8_t> bytesOf(const std::string& text, std::size_t count) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), count};
}

// Where the fields of the two relays sit; they differ from the speaker's id on.
struct RelayLayout {
    // The two tables below fill these members by position. All have the same type, so a changed
    // order here without the same change there would still compile and read the wrong fields.
    std::size_t speakerId, speakerPicture, targetPicture, time, whisper, autoReply, passOn,
        fontName, fontSize, fontColour, fontStyles, length, text;
};
constexpr std::size_t kRelaySpeakerName = 16;  // SS[30]
constexpr std::size_t kRelayTargetId = 47;     // int32
constexpr std::size_t kRelayTargetName = 51;   // SS[30]

constexpr RelayLayout kPublicLayout{8, 82, 93, 104, 113, 114, 115, 116, 132, 136, 140, 141, 145};
// The speaker's id sits at 82 here instead of 8, and its four bytes push each later field back by
// 4: the speaker's picture moves from 82 to 86, the text from 145 to 149.
constexpr RelayLayout kPrivateLayout{82, 86, 97, 108, 117, 118, 119, 120, 136, 140, 144, 145, 149};

std::optional<RelayedChat> readRelay(std::span<const std::uint8_t> record, const RelayLayout& at) {
    const RecordReader reader(record);
    const std::int32_t length = reader.getI32(at.length);
    // This must come before the cast to size_t below, which would turn -1 into a huge count.
    if (length < 0) return std::nullopt;
    RelayedChat line;
    line.speakerId = reader.getI32(at.speakerId);
    line.speakerName = stripAngleBrackets(reader.getSs(kRelaySpeakerName, kNicknameMax));
    line.targetId = reader.getI32(kRelayTargetId);
    line.targetName = stripAngleBrackets(reader.getSs(kRelayTargetName, kNicknameMax));
    line.speakerPicture = reader.getSs(at.speakerPicture, kPictureMax);
    line.targetPicture = reader.getSs(at.targetPicture, kPictureMax);
    line.timeText = reader.getSs(at.time, kTimeMax);
    line.whisper = reader.getU8(at.whisper) != 0;
    line.autoReply = reader.getU8(at.autoReply) != 0;
    line.passOn = reader.getU8(at.passOn);
    line.fontName = reader.getSs(at.fontName, kFontNameMax);
    line.fontSizePt = reader.getI32(at.fontSize);
    line.fontColour = reader.getU32(at.fontColour);
    line.fontStyles = reader.getU8(at.fontStyles);
    // The bytes become UTF-8 first and are cleaned afterwards, so the cleaning works on decoded
    // text.
    line.text =
        stripTagsJoinLines(gbkToUtf8(reader.getBytes(at.text, static_cast<std::size_t>(length))));
    return line;
}

// Counterpart of readRelay: it must write each field at the offset and width used there. The names
// go out as given, since the angle brackets are removed on reading.
std::vector<std::uint8_t> buildRelay(std::int32_t code, const RelayedChat& line,
                                     const RelayLayout& at) {
    const std::string gbk = utf8ToGbk(line.text);
    // The limit applies to the GBK bytes, and this one count sets the record size, the length
    // field and the copied text, so the three cannot disagree. A cut is not reported to the
    // caller.
    const std::size_t textBytes = gbkFitLength(gbk, kMaxChatBytes);
    std::vector<std::uint8_t> record = newRecord(code, at.text + textBytes);
    RecordWriter writer(record);
    writer.putI32(at.speakerId, line.speakerId);
    writer.putSs(kRelaySpeakerName, kNicknameMax, line.speakerName);
    writer.putI32(kRelayTargetId, line.targetId);
    writer.putSs(kRelayTargetName, kNicknameMax, line.targetName);
    writer.putSs(at.speakerPicture, kPictureMax, line.speakerPicture);
    writer.putSs(at.targetPicture, kPictureMax, line.targetPicture);
    writer.putSs(at.time, kTimeMax, line.timeText);
    writer.putU8(at.whisper, line.whisper ? 1 : 0);
    writer.putU8(at.autoReply, line.autoReply ? 1 : 0);
    writer.putU8(at.passOn, line.passOn);
    writer.putSs(at.fontName, kFontNameMax, line.fontName);
    writer.putI32(at.fontSize, line.fontSizePt);
    writer.putU32(at.fontColour, line.fontColour);
    writer.putU8(at.fontStyles, line.fontStyles);
    writer.putI32(at.length, static_cast<std::int32_t>(textBytes));
    writer.putBytes(at.text, bytesOf(gbk, textBytes));
    return record;
}

}  // namespace

ChatRequest buildChatRequest(const SessionIdentity& identity, const ChatRequestArgs& line) {
    using namespace chat_request;
    // The text comes last and has no fixed size, so this offset is also the size of everything
    // before it: a line of 5 GBK bytes gives a record of 133.
    static_assert(kText == 128);
    const std::string gbk = utf8ToGbk(line.html);
    std::size_t textBytes = gbkFitLength(gbk, kMaxChatBytes);
    // Only a shortened line is checked for split marks. A line that fits may really end in a lone
    // '<' or '&' and must go out whole.
    if (textBytes < gbk.size()) textBytes = withoutSplitMark(gbk, textBytes);
    // The record starts zeroed, so byte 98, between the total price and the font name, stays zero.
    // After a cut, html is decoded from the bytes actually sent, so the sender can show the same
    // line as the others; otherwise it is the caller's text unchanged.
    ChatRequest request{
        std::vector<std::uint8_t>(kText + textBytes), textBytes < gbk.size(),
        textBytes < gbk.size() ? gbkToUtf8(gbk.substr(0, textBytes)) : std::string(line.html)};
    RecordWriter writer(request.record);
    writeRoomHeader(writer, cmd::kChat, identity);
    writer.putI32(kUserIdTo, line.userIdTo);
    writer.putSs(kNickNameTo, kNicknameMax, line.nickNameTo);
    writer.putSs(kImageFrom, kPictureMax, line.imageFrom);
    writer.putSs(kImageTo, kPictureMax, line.imageTo);
    writer.putSs(kTimeText, kTimeMax, line.timeText);
    writer.putU8(kWhisper, line.whisper ? 1 : 0);
    writer.putU8(kAutoReply, line.autoReply ? 1 : 0);
    writer.putI32(kTotalPrice, line.totalPrice);
    writer.putSs(kFontName, kFontNameMax, line.fontName);
    writer.putI32(kFontSize, line.fontSizePt);
    writer.putU32(kFontColour, line.fontColour);
    writer.putU8(kFontStyles, line.fontStyles);
    writer.putI32(kTextLength, static_cast<std::int32_t>(textBytes));
    writer.putBytes(kText, bytesOf(gbk, textBytes));
    return request;
}

std::optional<RelayedChat> readChatRequest(std::span<const std::uint8_t> record) {
    using namespace chat_request;
    // Unlike the relay readers, this one leaves names and markup uncleaned. The total price is not
    // taken over, and passOn keeps its default 0 because the request has no such field.
    const RecordReader reader(record);
    const std::int32_t length = reader.getI32(kTextLength);
    if (length < 0) return std::nullopt;
    RelayedChat line;
    line.speakerId = readRoomHeader(record).userId;
    line.targetId = reader.getI32(kUserIdTo);
    line.targetName = reader.getSs(kNickNameTo, kNicknameMax);
    line.speakerPicture = reader.getSs(kImageFrom, kPictureMax);
    line.targetPicture = reader.getSs(kImageTo, kPictureMax);
    line.timeText = reader.getSs(kTimeText, kTimeMax);
    line.whisper = reader.getU8(kWhisper) != 0;
    line.autoReply = reader.getU8(kAutoReply) != 0;
    line.fontName = reader.getSs(kFontName, kFontNameMax);
    line.fontSizePt = reader.getI32(kFontSize);
    line.fontColour = reader.getU32(kFontColour);
    line.fontStyles = reader.getU8(kFontStyles);
    // The stated length is capped before reading: a length of 5000 asks for 1000 bytes at most.
    const std::string gbk = reader.getBytes(
        kText, std::min<std::size_t>(static_cast<std::size_t>(length), kMaxChatBytes));
    line.text = gbkToUtf8(gbk.substr(0, gbkFitLength(gbk, kMaxChatBytes)));
    return line;
}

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

ChatRefused readChatRefused(std::span<const std::uint8_t> record) {
    using namespace chat_refused;
    const RecordReader reader(record);
    // The reason stays a plain integer so that a code outside ChatRefusalReason reaches the caller
    // unchanged.
    return {UserId{reader.getI32(kUserIdTo)}, reader.getI32(kReason)};
}

std::vector<std::uint8_t> buildChatRefused(UserId userIdTo, ChatRefusalReason reason) {
    using namespace chat_refused;
    std::vector<std::uint8_t> record = newRecord(cmd::kChatRefused, kBytes);
    RecordWriter writer(record);
    writer.putI32(kUserIdTo, idValue(userIdTo));
    writer.putI32(kReason, static_cast<std::int32_t>(reason));
    return record;
}

std::vector<std::uint8_t> buildFunPhraseRequest(const SessionIdentity& identity, UserId userIdTo,
                                                std::int32_t phraseNo) {
    using namespace fun_phrase_request;
    // A plain vector is enough here because writeRoomHeader is given the command code along with
    // the identity.
    std::vector<std::uint8_t> record(lengthOf(cmd::kFunPhrase));
    RecordWriter writer(record);
    writeRoomHeader(writer, cmd::kFunPhrase, identity);
    writer.putI32(kUserIdTo, idValue(userIdTo));
    writer.putI32(kPhraseNo, phraseNo);
    return record;
}

FunPhraseRequest readFunPhraseRequest(std::span<const std::uint8_t> record) {
    using namespace fun_phrase_request;
    const RecordReader reader(record);
    return {UserId{reader.getI32(kUserIdTo)}, reader.getI32(kPhraseNo)};
}

FunPhraseAnswer readFunPhraseAnswer(std::span<const std::uint8_t> record) {
    using namespace fun_phrase_answer;
    const RecordReader reader(record);
    // The struct takes the user id first although the result comes first on the wire, at 16
    // against 20. The braces follow the struct's order.
    return {UserId{reader.getI32(kUserIdTo)}, reader.getI32(kResult)};
}

std::vector<std::uint8_t> buildFunPhraseAnswer(FunPhraseResult result, UserId userIdTo) {
    using namespace fun_phrase_answer;
    std::vector<std::uint8_t> record = newRecord(cmd::kFunPhraseAnswer, kBytes);
    RecordWriter writer(record);
    writer.putI32(kResult, static_cast<std::int32_t>(result));
    writer.putI32(kUserIdTo, idValue(userIdTo));
    return record;
}

FunPhraseDelivery readFunPhraseDelivery(std::span<const std::uint8_t> record) {
    using namespace fun_phrase_delivery;
    const RecordReader reader(record);
    FunPhraseDelivery delivery;
    delivery.senderId = reader.getI32(kSenderId);
    delivery.targetId = reader.getI32(kTargetId);
    delivery.senderName = stripAngleBrackets(reader.getSs(kSenderName, kNicknameMax));
    delivery.targetName = stripAngleBrackets(reader.getSs(kTargetName, kNicknameMax));
    delivery.senderPicture = reader.getSs(kSenderPicture, kPictureMax);
    delivery.targetPicture = reader.getSs(kTargetPicture, kPictureMax);
    delivery.phraseNo = reader.getI32(kPhraseNo);
    return delivery;
}

std::vector<std::uint8_t> buildFunPhraseDelivery(const FunPhraseDelivery& delivery,
                                                 std::string_view timeText) {
    using namespace fun_phrase_delivery;
    std::vector<std::uint8_t> record = newRecord(cmd::kFunPhraseDelivered, kBytes);
    RecordWriter writer(record);
    writer.putI32(kSenderId, delivery.senderId);
    writer.putI32(kTargetId, delivery.targetId);
    writer.putSs(kSenderName, kNicknameMax, delivery.senderName);
    writer.putSs(kTargetName, kNicknameMax, delivery.targetName);
    writer.putSs(kSenderPicture, kPictureMax, delivery.senderPicture);
    writer.putSs(kTargetPicture, kPictureMax, delivery.targetPicture);
    writer.putI32(kPhraseNo, delivery.phraseNo);
    // The time is a separate argument because FunPhraseDelivery has no member for it. It is the
    // last field: 9 bytes from 108 end at 117, which is kBytes.
    writer.putSs(kTimeText, kTimeMax, timeText);
    return record;
}

std::vector<std::uint8_t> buildDiceRequest(const SessionIdentity& identity,
                                           std::string_view nickName) {
    using namespace dice_request;
    std::vector<std::uint8_t> record = newRecord(cmd::kDice, lengthOf(cmd::kDice));
    RecordWriter writer(record);
    // The three ids are written one by one instead of through writeRoomHeader, because the
    // nickname starts at 20, where that header has its session fields. The fields end at 57 (a
    // 2-byte word at 55), so the length listed for this command must reach that far.
    writer.putI32(room_header::kUserId, identity.userId);
    writer.putI32(room_header::kRoomId, identity.roomId);
    writer.putI32(room_header::kEntryKey, identity.entryKey);
    writer.putSs(kNickname, kNicknameMax, nickName);
    writer.putI32(kTail, 0);
    writer.putI16(kTailWord, 0);
    return record;
}

DiceThrown readDiceThrown(std::span<const std::uint8_t> record) {
    using namespace dice_thrown;
    const RecordReader reader(record);
    // Both dice values are passed on as received; the range 1 to 6 is not checked here.
    return {UserId{reader.getI32(kThrowerId)},
            stripAngleBrackets(reader.getSs(kNickname, kNicknameMax)), reader.getI32(kFirst),
            reader.getI32(kSecond)};
}

std::vector<std::uint8_t> buildDiceThrown(UserId throwerId, std::string_view nickname,
                                          std::int32_t first, std::int32_t second) {
    using namespace dice_thrown;
    // The two values fill bytes 47 to 54, right behind the 31-byte nickname field, and end the
    // record at 55.
    std::vector<std::uint8_t> record = newRecord(cmd::kDiceThrown, kBytes);
    RecordWriter writer(record);
    writer.putI32(kThrowerId, idValue(throwerId));
    writer.putSs(kNickname, kNicknameMax, nickname);
    writer.putI32(kFirst, first);
    writer.putI32(kSecond, second);
    return record;
}

}  // namespace kiv
