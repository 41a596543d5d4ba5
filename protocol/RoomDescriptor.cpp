/*
 * Translates the fixed 1456-byte room description to named fields and back. Both directions use
 * the same offset tables, and raw carries the bytes that have no field from decode to encode. A
 * field added to one direction needs its counterpart in the other, or a change to it would not
 * reach the encoded bytes.
 */
#include "protocol/RoomDescriptor.h"

#include <algorithm>

#include "foundation/WireRecord.h"

namespace kiv {

RoomDescriptor RoomDescriptor::decode(std::span<const std::uint8_t> bytes) {
    RoomDescriptor room;
    // first() must not ask for more than the span holds, hence the minimum; what is missing stays
    // zero in raw.
    const auto whole = bytes.first(std::min(bytes.size(), kBytes));
    std::copy(whole.begin(), whole.end(), room.raw.begin());
    const RecordReader reader(room.raw);
    room.roomId = reader.getI32(kRoomId);
    room.name = reader.getSs(kName, kNameMax);
    room.kind = reader.getI16(kKind);
    room.networkLine = reader.getI16(kNetworkLine);
    room.note = reader.getSs(kNote, kNoteMax);
    room.publicMics = reader.getI16(kPublicMics);
    room.giftIntervalMs = reader.getI32(kGiftIntervalMs);
    room.giftsPerStep = reader.getI32(kGiftsPerStep);
    room.publicChatMinType = reader.getI16(kPublicChatMinType);
    room.privateChatMinType = reader.getI16(kPrivateChatMinType);
    room.publicMicBarsRegistered = reader.getI16(kPublicMicBarsRegistered);
    // The addresses do not lie in link order: link 0 has its caption at 272 and its address at
    // 526, link 1 has them at 285 and 324. The shared index keeps each pair together.
    for (std::size_t i = 0; i < room.links.size(); ++i) {
        room.links[i] = {reader.getSs(kLinkName[i], kLinkNameMax),
                         reader.getSs(kLinkAddress[i], kLinkAddressMax)};
    }
    for (std::size_t i = 0; i < kWelcome.size(); ++i) {
        room.welcome[i] = reader.getSs(kWelcome[i], kWelcomeMax);
    }
    room.chatIntervalSeconds = reader.getI32(kChatIntervalSeconds);
    room.welcomeStyle = reader.getSs(kWelcomeStyle, kWelcomeStyleMax);
    room.giftOpensConfirmMic = reader.getU8(kGiftOpensConfirmMic);
    return room;
}

std::array<std::uint8_t, RoomDescriptor::kBytes> RoomDescriptor::encode() const {
    std::array<std::uint8_t, kBytes> bytes{};
    RecordWriter writer(bytes);
    // Goes first so that the fields win over the received bytes.
    writer.putBytes(0, raw);
    writer.putI32(kRoomId, roomId);
    writer.putSs(kName, kNameMax, name);
    writer.putI16(kKind, kind);
    writer.putI16(kNetworkLine, networkLine);
    writer.putSs(kNote, kNoteMax, note);
    writer.putI16(kPublicMics, publicMics);
    writer.putI32(kGiftIntervalMs, giftIntervalMs);
    writer.putI32(kGiftsPerStep, giftsPerStep);
    writer.putI16(kPublicChatMinType, publicChatMinType);
    writer.putI16(kPrivateChatMinType, privateChatMinType);
    writer.putI16(kPublicMicBarsRegistered, publicMicBarsRegistered);
    for (std::size_t i = 0; i < links.size(); ++i) {
        writer.putSs(kLinkName[i], kLinkNameMax, links[i].name);
        writer.putSs(kLinkAddress[i], kLinkAddressMax, links[i].address);
    }
    for (std::size_t i = 0; i < kWelcome.size(); ++i) {
        writer.putSs(kWelcome[i], kWelcomeMax, welcome[i]);
    }
    writer.putI32(kChatIntervalSeconds, chatIntervalSeconds);
    writer.putSs(kWelcomeStyle, kWelcomeStyleMax, welcomeStyle);
    // The last named byte is 1445; 1446 to 1455 go out just as raw holds them.
    writer.putU8(kGiftOpensConfirmMic, giftOpensConfirmMic);
    return bytes;
}

}  // namespace kiv
