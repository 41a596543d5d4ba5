/*
 * Packs chat, fun phrase and dice requests into byte records with fixed offsets, and reads a chat
 * record back. The command table supplies the length of the fixed part; only the chat record has
 * text after it. The chat writer and reader repeat the same offsets, so a field moved in one must
 * move in the other.
 */
#include "chat/ChatRequests.h"

#include <algorithm>

#include "foundation/Gbk.h"
#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"
#include "transport/Commands.h"

namespace kiv {

namespace {

// The lookup result is dereferenced at once, so pass only codes that findCommand knows.
std::size_t lengthOf(std::int32_t code) {
    return findCommand(code)->length;
}

}  // namespace

ChatRequest buildChatRequest(const SessionIdentity& identity, const ChatRequestArgs& line) {
    const std::string gbk = utf8ToGbk(line.html);
    // The limit counts GBK bytes, not characters: 501 double-byte characters make 1002 bytes, of
    // which 1000 are kept and the line is marked as cut.
    const std::size_t textBytes = gbkFitLength(gbk, kMaxChatBytes);
    const std::size_t fixed = lengthOf(cmd::kChat);
    ChatRequest request{std::vector<std::uint8_t>(fixed + textBytes), textBytes < gbk.size()};
    RecordWriter writer(request.record);
    writeRoomHeader(writer, cmd::kChat, identity);
    writer.putI32(26, line.userIdTo);
    // Each such text field takes one byte more than its stated width: width 30 at offset 30 puts
    // the next field at 61.
    writer.putSs(30, 30, line.nickNameTo);
    writer.putSs(61, 10, line.imageFrom);
    writer.putSs(72, 10, line.imageTo);
    writer.putSs(83, 8, line.timeText);
    writer.putU8(92, line.whisper ? 1 : 0);
    writer.putU8(93, line.autoReply ? 1 : 0);
    writer.putI32(94, line.totalPrice);
    writer.putSs(99, 15, line.fontName);
    writer.putI32(115, line.fontSizePt);
    writer.putU32(119, line.fontColour);
    writer.putU8(123, line.fontStyles);
    writer.putI32(124, static_cast<std::int32_t>(textBytes));
    const auto* text = reinterpret_cast<const std::uint8_t*>(gbk.data());
    writer.putBytes(fixed, {text, textBytes});
    return request;
}

std::optional<RelayedChat> readChatRequest(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    const std::int32_t length = reader.getI32(124);
    // Without this test a length of -1 would turn into a huge unsigned number below and be clamped
    // to 1000 instead of refused.
    if (length < 0) return std::nullopt;
    RelayedChat line;
    line.speakerId = reader.getI32(8);
    line.targetId = reader.getI32(26);
    line.targetName = reader.getSs(30, 30);
    line.speakerPicture = reader.getSs(61, 10);
    line.targetPicture = reader.getSs(72, 10);
    line.timeText = reader.getSs(83, 8);
    line.whisper = reader.getU8(92) != 0;
    line.autoReply = reader.getU8(93) != 0;
    line.fontName = reader.getSs(99, 15);
    line.fontSizePt = reader.getI32(115);
    line.fontColour = reader.getU32(119);
    line.fontStyles = reader.getU8(123);
    // The text begins right after the fixed part. A claimed length of 5000 asks for 1000 bytes at
    // most.
    const std::string gbk = reader.getBytes(lengthOf(cmd::kChat),
                                            std::min<std::size_t>(length, kMaxChatBytes));
    line.text = gbkToUtf8(gbk.substr(0, gbkFitLength(gbk, kMaxChatBytes)));
    return line;
}

std::vector<std::uint8_t> buildFunPhraseRequest(const SessionIdentity& identity,
                                                std::int32_t userIdTo, std::int32_t phraseNo) {
    std::vector<std::uint8_t> record(lengthOf(cmd::kFunPhrase));
    RecordWriter writer(record);
    writeRoomHeader(writer, cmd::kFunPhrase, identity);
    writer.putI32(26, userIdTo);
    writer.putI32(30, phraseNo);
    return record;
}

std::vector<std::uint8_t> buildDiceRequest(const SessionIdentity& identity,
                                           std::string_view nickName) {
    std::vector<std::uint8_t> record(lengthOf(cmd::kDice));
    RecordWriter writer(record);
    // The room header's first 20 bytes only: the nickname takes the session fields' place.
    writer.putI32(0, kMessageMagic);
    writer.putI32(4, cmd::kDice);
    writer.putI32(8, identity.userId);
    writer.putI32(12, identity.roomId);
    writer.putI32(16, identity.entryKey);
    writer.putSs(20, 30, nickName);
    writer.putI32(51, 0);
    writer.putI16(55, 0);
    return record;
}

}  // namespace kiv
