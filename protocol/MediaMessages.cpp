/*
 * Converts the media protocol's structures to byte records and back, with every field placed at
 * the offset its layout namespace gives. Each build function allocates a zeroed record of the
 * exact size and fills it, while the write functions fill a buffer the caller already holds, and
 * several builders are just an allocation followed by such a write. Readers check size and leading
 * code or magic before they pick out fields, and report a mismatch as an empty optional. Data
 * packets, audio packets and video fragments come back as views, so the received buffer must
 * outlive the result. No state is kept between calls.
 */
#include "protocol/MediaMessages.h"

#include <algorithm>
#include <cstring>

#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"

namespace kiv {
namespace {

// The size test must come first: it short-circuits the read, so an empty or three-byte datagram
// gives false without touching missing bytes.
bool startsWithU32(std::span<const std::uint8_t> bytes, std::uint32_t value) {
    return bytes.size() >= 4 && RecordReader(bytes).getU32(0) == value;
}

// A plain media message: exactly its size, its code first.
bool isMessage(std::span<const std::uint8_t> bytes, std::int32_t code, std::size_t sizeBytes) {
    // Size is compared before the code is read, and every size passed in is at least 8, so the
    // four code bytes exist. The code is still needed because sizes repeat: 3000 and 1501 are both
    // 33 bytes long.
    return bytes.size() == sizeBytes && RecordReader(bytes).getI32(0) == code;
}

// Shared by the publish and receive requests, which differ only in the code. The fields fill the
// record without gaps: code in 0..3, key text field in 4..24, user id in 25..28, reserved in
// 29..32.
MediaRecord buildRegistration(std::int32_t code, const MediaRegistration& request) {
    namespace r = media_registration;
    MediaRecord record(r::kBytes);
    RecordWriter writer(record);
    writer.putI32(r::kCode, code);
    writer.putSsBytes(r::kKeyText, r::kKeyMax, request.keyText);
    writer.putI32(r::kUserId, request.userId);
    writer.putI32(r::kReserved, request.reserved);
    return record;
}

// The caller names the code it expects, so a receive request handed to the publish reader gives
// nothing although its layout is identical. The reserved value is passed on as received, not
// checked.
std::optional<MediaRegistration> readRegistration(std::int32_t code,
                                                  std::span<const std::uint8_t> bytes) {
    namespace r = media_registration;
    if (!isMessage(bytes, code, r::kBytes)) return std::nullopt;
    const RecordReader reader(bytes);
    return MediaRegistration{reader.getSsBytes(r::kKeyText, r::kKeyMax), reader.getI32(r::kUserId),
                             reader.getI32(r::kReserved)};
}

}  // namespace

// Takes only the payload's length, so the payload itself can be put behind the header separately.
// All 11 header bytes are written, which leaves nothing stale when a buffer is reused.
void writeMediaPacketHeader(std::span<std::uint8_t> out, std::uint32_t sequence,
                            std::uint16_t payloadLength, std::uint8_t channel) {
    RecordWriter writer(out);
    writer.putU32(media_packet::kMagic, media_packet::kMagicValue);
    writer.putU32(media_packet::kSequence, sequence);
    writer.putU16(media_packet::kPayloadLength, payloadLength);
    writer.putU8(media_packet::kChannel, channel);
}

MediaRecord buildMediaDataPacket(std::uint32_t sequence, std::uint8_t channel,
                                 std::span<const std::uint8_t> payload) {
    MediaRecord record(media_packet::kHeaderBytes + payload.size());
    // The length field has 16 bits, so a payload must not exceed 65535 bytes; readMediaDataPacket
    // compares this field with the real size.
    writeMediaPacketHeader(record, sequence, static_cast<std::uint16_t>(payload.size()), channel);
    std::copy(payload.begin(), payload.end(), record.begin() + media_packet::kHeaderBytes);
    return record;
}

// A cheap test for telling kinds of datagram apart. It says nothing about the length field;
// readMediaDataPacket does the full check.
bool hasMediaPacketMagic(std::span<const std::uint8_t> datagram) {
    return startsWithU32(datagram, media_packet::kMagicValue);
}

std::optional<MediaDataPacket> readMediaDataPacket(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < media_packet::kHeaderBytes) return std::nullopt;
    if (!startsWithU32(datagram, media_packet::kMagicValue)) return std::nullopt;
    const RecordReader reader(datagram);
    const std::size_t payloadLength = reader.getU16(media_packet::kPayloadLength);
    // Both truncated datagrams and ones with trailing bytes are refused. A length field of 3
    // demands exactly 14 bytes, and a bare 11-byte header with length 0 is a valid packet with an
    // empty payload.
    if (datagram.size() != payloadLength + media_packet::kHeaderBytes) return std::nullopt;
    return MediaDataPacket{reader.getU32(media_packet::kSequence),
                           reader.getU8(media_packet::kChannel),
                           datagram.subspan(media_packet::kHeaderBytes)};
}

// Covers all 9 bytes of the request, so `out` needs no clearing beforehand but must have room for
// them.
void writeResendRequest(std::span<std::uint8_t> out, std::uint32_t sequence, std::uint8_t channel) {
    RecordWriter writer(out);
    writer.putU32(resend_request::kMagic, resend_request::kMagicValue);
    writer.putU32(resend_request::kSequence, sequence);
    writer.putU8(resend_request::kChannel, channel);
}

MediaRecord buildResendRequest(std::uint32_t sequence, std::uint8_t channel) {
    MediaRecord record(resend_request::kBytes);
    writeResendRequest(record, sequence, channel);
    return record;
}

std::optional<ResendRequest> readResendRequest(std::span<const std::uint8_t> datagram) {
    // Once the size is known to be exactly 9, every offset read below lies inside the datagram.
    if (datagram.size() != resend_request::kBytes || !hasResendMagic(datagram)) return std::nullopt;
    const RecordReader reader(datagram);
    return ResendRequest{reader.getU32(resend_request::kSequence),
                         reader.getU8(resend_request::kChannel)};
}

bool hasResendMagic(std::span<const std::uint8_t> datagram) {
    return startsWithU32(datagram, resend_request::kMagicValue);
}

std::string mediaKeyText(std::int32_t loginKey, std::string_view scrambleKey) {
    std::string text = scrambleHex(std::to_string(loginKey), scrambleKey);
    // Cutting here keeps the text within the 20 bytes that buildRegistration gives the key field.
    // Shorter text is left as it is, without padding.
    if (text.size() > media_registration::kKeyMax) text.resize(media_registration::kKeyMax);
    return text;
}

MediaRecord buildPublishRequest(const MediaRegistration& request) {
    return buildRegistration(media_cmd::kPublish, request);
}

MediaRecord buildReceiveRequest(const MediaRegistration& request) {
    return buildRegistration(media_cmd::kReceive, request);
}

std::optional<MediaRegistration> readPublishRequest(std::span<const std::uint8_t> datagram) {
    return readRegistration(media_cmd::kPublish, datagram);
}

std::optional<MediaRegistration> readReceiveRequest(std::span<const std::uint8_t> datagram) {
    return readRegistration(media_cmd::kReceive, datagram);
}

MediaRecord buildPublishAnswer(const PublishAnswer& answer) {
    // The fields end at byte 8; bytes 9..12 keep the zeros the vector was created with, and are
    // there because the reader insists on 13 bytes.
    MediaRecord record(publish_answer::kBytes);
    RecordWriter writer(record);
    writer.putI32(publish_answer::kCode, media_cmd::kPublishAnswer);
    writer.putU8(publish_answer::kResult, answer.result);
    writer.putI32(publish_answer::kUserId, answer.userId);
    return record;
}

std::optional<PublishAnswer> readPublishAnswer(std::span<const std::uint8_t> datagram) {
    if (!isMessage(datagram, media_cmd::kPublishAnswer, publish_answer::kBytes))
        return std::nullopt;
    const RecordReader reader(datagram);
    return PublishAnswer{reader.getU8(publish_answer::kResult),
                         reader.getI32(publish_answer::kUserId)};
}

MediaRecord buildReceiveAnswer(const ReceiveAnswer& answer) {
    namespace r = receive_answer;
    // Zero-filled on creation, which the layout relies on: bytes 4..11 are never written, and the
    // space behind a short relay text becomes its terminator and padding.
    MediaRecord record(r::kBytes);
    RecordWriter writer(record);
    writer.putI32(r::kCode, media_cmd::kReceiveAnswer);
    writer.putU32(r::kRelayAddress, answer.relayAddress);
    writer.putU16(r::kRelayPort, answer.relayPort);
    // Longer text is cut to the field's 200 bytes. Text of exactly 200 bytes fills the field and
    // leaves no zero behind it on the wire.
    const std::size_t textBytes = std::min(answer.relayText.size(), r::kRelayTextMax);
    writer.putBytes(
        r::kRelayText,
        std::span(reinterpret_cast<const std::uint8_t*>(answer.relayText.data()), textBytes));
    return record;
}

std::optional<ReceiveAnswer> readReceiveAnswer(std::span<const std::uint8_t> datagram) {
    namespace r = receive_answer;
    if (!isMessage(datagram, media_cmd::kReceiveAnswer, r::kBytes)) return std::nullopt;
    const RecordReader reader(datagram);
    std::string text = reader.getBytes(r::kRelayText, r::kRelayTextMax);
    // Drops the zero padding by cutting at the first zero byte. A field with no zero in it is
    // still handled, since c_str() ends with the string's own terminator and strlen then stops at
    // 200.
    text.resize(std::strlen(text.c_str()));
    return ReceiveAnswer{reader.getU32(r::kRelayAddress), reader.getU16(r::kRelayPort),
                         std::move(text)};
}

// In the mask, channel k sits at bit k-1: video (1) and audio (2) together give 0x3, and channel
// 32 alone gives 0x80000000.
void writeSubscribeRequest(std::span<std::uint8_t> out, const Subscription& subscription) {
    RecordWriter writer(out);
    writer.putI32(subscribe_request::kCode, media_cmd::kSubscribe);
    writer.putI32(subscribe_request::kUserId, subscription.userId);
    writer.putU32(subscribe_request::kChannelMask, subscription.channelMask);
}

MediaRecord buildSubscribeRequest(const Subscription& subscription) {
    MediaRecord record(subscribe_request::kBytes);
    writeSubscribeRequest(record, subscription);
    return record;
}

// The mask is not examined, so a request with mask 0 is read successfully; what it means is left
// to the caller.
std::optional<Subscription> readSubscribeRequest(std::span<const std::uint8_t> datagram) {
    if (!isMessage(datagram, media_cmd::kSubscribe, subscribe_request::kBytes)) return std::nullopt;
    const RecordReader reader(datagram);
    return Subscription{reader.getI32(subscribe_request::kUserId),
                        reader.getU32(subscribe_request::kChannelMask)};
}

MediaRecord buildUnsubscribeRequest(std::int32_t userId) {
    MediaRecord record(unsubscribe_request::kBytes);
    RecordWriter writer(record);
    writer.putI32(unsubscribe_request::kCode, media_cmd::kUnsubscribe);
    writer.putI32(unsubscribe_request::kUserId, userId);
    return record;
}

// An empty optional means the datagram is not an unsubscribe message, which differs from a message
// carrying user id 0. Test the optional itself, not the number.
std::optional<std::int32_t> readUnsubscribeRequest(std::span<const std::uint8_t> datagram) {
    if (!isMessage(datagram, media_cmd::kUnsubscribe, unsubscribe_request::kBytes))
        return std::nullopt;
    return RecordReader(datagram).getI32(unsubscribe_request::kUserId);
}

void writeAudioPacket(std::span<std::uint8_t> out, std::int32_t chunkNumber, std::int32_t timestamp,
                      std::span<const std::uint8_t> data) {
    RecordWriter writer(out);
    writer.putI32(audio_packet::kType, audio_packet::kTypeValue);
    writer.putI32(audio_packet::kChunkNumber, chunkNumber);
    writer.putI32(audio_packet::kTimestamp, timestamp);
    writer.putI32(audio_packet::kDataLength, static_cast<std::int32_t>(data.size()));
    writer.putBytes(audio_packet::kHeaderBytes, data);
}

// Empty data is allowed: the result is a 16-byte header with length 0, which readAudioPacket
// accepts.
MediaRecord buildAudioPacket(std::int32_t chunkNumber, std::int32_t timestamp,
                             std::span<const std::uint8_t> data) {
    MediaRecord record(audio_packet::kHeaderBytes + data.size());
    writeAudioPacket(record, chunkNumber, timestamp, data);
    return record;
}

std::optional<AudioPacket> readAudioPacket(std::span<const std::uint8_t> packet) {
    if (packet.size() < audio_packet::kHeaderBytes) return std::nullopt;
    const RecordReader reader(packet);
    // Signed on the wire: a negative length never matches.
    const std::int64_t dataLength = reader.getI32(audio_packet::kDataLength);
    // The sum is done in 64 bits, so a length near the int32 maximum cannot overflow. A length of
    // 320 needs 336 bytes; -1 would need 15, which the header check above has already ruled out.
    if (static_cast<std::int64_t>(packet.size()) != dataLength + 16) return std::nullopt;
    return AudioPacket{reader.getI32(audio_packet::kChunkNumber),
                       reader.getI32(audio_packet::kTimestamp),
                       packet.subspan(audio_packet::kHeaderBytes)};
}

// Writes all 37 header bytes. The single flags byte at 28 puts the two lengths at the odd offsets
// 29 and 33, so fields go out one by one and not as a copy of the struct.
void writeVideoFrameHeader(std::span<std::uint8_t> out, const VideoFrameHeader& header) {
    namespace v = video_header;
    RecordWriter writer(out);
    writer.putI32(v::kType, header.type);
    writer.putI32(v::kFrameNumber, header.frameNumber);
    writer.putI32(v::kVideoMode, header.videoMode);
    writer.putI32(v::kWidth, header.width);
    writer.putI32(v::kHeight, header.height);
    writer.putI32(v::kBitsPerPixel, header.bitsPerPixel);
    writer.putU32(v::kTimestamp, header.timestamp);
    writer.putU8(v::kFlags, header.flags);
    writer.putI32(v::kDataLength, header.dataLength);
    writer.putI32(v::kFragmentLength, header.fragmentLength);
}

MediaRecord buildVideoFragment(const VideoFrameHeader& header,
                               std::span<const std::uint8_t> slice) {
    MediaRecord record(video_header::kBytes + slice.size());
    // Works on a copy so that one header can serve all slices of a frame; dataLength stays that of
    // the whole frame. A 2500-byte frame cut at 1000 gives records of 1037, 1037 and 537 bytes,
    // each with dataLength 2500. The slice size is not limited here.
    VideoFrameHeader withLength = header;
    withLength.fragmentLength = static_cast<std::int32_t>(slice.size());
    writeVideoFrameHeader(record, withLength);
    std::copy(slice.begin(), slice.end(), record.begin() + video_header::kBytes);
    return record;
}

// Checks only that 37 bytes are present. Type, dimensions and lengths are returned as received, so
// callers must validate them before use.
std::optional<VideoFrameHeader> readVideoFrameHeader(std::span<const std::uint8_t> buffer) {
    namespace v = video_header;
    if (buffer.size() < v::kBytes) return std::nullopt;
    const RecordReader reader(buffer);
    VideoFrameHeader h;
    h.type = reader.getI32(v::kType);
    h.frameNumber = reader.getI32(v::kFrameNumber);
    h.videoMode = reader.getI32(v::kVideoMode);
    h.width = reader.getI32(v::kWidth);
    h.height = reader.getI32(v::kHeight);
    h.bitsPerPixel = reader.getI32(v::kBitsPerPixel);
    h.timestamp = reader.getU32(v::kTimestamp);
    h.flags = reader.getU8(v::kFlags);
    h.dataLength = reader.getI32(v::kDataLength);
    h.fragmentLength = reader.getI32(v::kFragmentLength);
    return h;
}

std::optional<VideoFragment> readVideoFragment(std::span<const std::uint8_t> fragment) {
    const auto header = readVideoFrameHeader(fragment);
    if (!header) return std::nullopt;
    // Widened before adding, so a hostile or garbled length cannot overflow. Negative lengths
    // expect fewer than 37 bytes and never match, because the header read already required 37.
    const std::int64_t expected = static_cast<std::int64_t>(header->fragmentLength) + 37;
    if (static_cast<std::int64_t>(fragment.size()) != expected) return std::nullopt;
    return VideoFragment{*header, fragment.subspan(video_header::kBytes)};
}

}  // namespace kiv
