#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// Layouts of the media protocol: the numbered data packets and resend requests between media
// endpoints, the registration and subscription messages with the media server (plain
// datagrams: a signed code first, no message magic, no encryption), and the audio and video
// records that travel as payloads. Readers take exactly what the receiving side accepts and
// give nothing otherwise; they never read past the bytes given.

using MediaRecord = std::vector<std::uint8_t>;

// Channels 1..32; channel 1 carries video, channel 2 audio.
inline constexpr std::uint8_t kFirstMediaChannel = 1;
inline constexpr std::uint8_t kLastMediaChannel = 32;
inline constexpr std::uint8_t kVideoChannel = 1;
inline constexpr std::uint8_t kAudioChannel = 2;
constexpr bool isMediaChannel(std::uint8_t channel) {
    return channel >= kFirstMediaChannel && channel <= kLastMediaChannel;
}

// ---- Data packet: header and payload ----

namespace media_packet {
inline constexpr std::uint32_t kMagicValue = 0xF1234567;
inline constexpr std::size_t kMagic = 0;          // uint32
inline constexpr std::size_t kSequence = 4;       // uint32
inline constexpr std::size_t kPayloadLength = 8;  // uint16
inline constexpr std::size_t kChannel = 10;       // uint8
inline constexpr std::size_t kHeaderBytes = 11;
}  // namespace media_packet

struct MediaDataPacket {
    std::uint32_t sequence = 0;
    std::uint8_t channel = 0;               // as received: may lie outside 1..32
    std::span<const std::uint8_t> payload;  // a view into the bytes read
};

// Writes the header into the first kHeaderBytes of `out` (a send-ring slot); nothing else.
void writeMediaPacketHeader(std::span<std::uint8_t> out, std::uint32_t sequence,
                            std::uint16_t payloadLength, std::uint8_t channel);
MediaRecord buildMediaDataPacket(std::uint32_t sequence, std::uint8_t channel,
                                 std::span<const std::uint8_t> payload);
// True when the datagram starts with the data magic, whatever its length.
bool hasMediaPacketMagic(std::span<const std::uint8_t> datagram);
// Well-formed: at least the header, the magic, and exactly payload length + 11 bytes.
std::optional<MediaDataPacket> readMediaDataPacket(std::span<const std::uint8_t> datagram);

// ---- Resend request ----

namespace resend_request {
inline constexpr std::uint32_t kMagicValue = 0xF7654321;
inline constexpr std::size_t kMagic = 0;     // uint32
inline constexpr std::size_t kSequence = 4;  // uint32, the number wanted
inline constexpr std::size_t kChannel = 8;   // uint8
inline constexpr std::size_t kBytes = 9;
}  // namespace resend_request

struct ResendRequest {
    std::uint32_t sequence = 0;
    std::uint8_t channel = 0;  // as received
};

void writeResendRequest(std::span<std::uint8_t> out, std::uint32_t sequence, std::uint8_t channel);
MediaRecord buildResendRequest(std::uint32_t sequence, std::uint8_t channel);
// Exactly 9 bytes with the magic.
std::optional<ResendRequest> readResendRequest(std::span<const std::uint8_t> datagram);
// True when the datagram starts with the resend magic, whatever its length.
bool hasResendMagic(std::span<const std::uint8_t> datagram);

// ---- Registration: publisher 3000 / 3001, receiver 1501 / 1502 ----

namespace media_cmd {
inline constexpr std::int32_t kPublish = 3000;
inline constexpr std::int32_t kPublishAnswer = 3001;
inline constexpr std::int32_t kReceive = 1501;
inline constexpr std::int32_t kReceiveAnswer = 1502;
inline constexpr std::int32_t kSubscribe = 1001;
inline constexpr std::int32_t kUnsubscribe = 1002;
}  // namespace media_cmd

// 3000 and 1501 share one layout.
namespace media_registration {
inline constexpr std::size_t kCode = 0;     // int32
inline constexpr std::size_t kKeyText = 4;  // SS[20], raw bytes
inline constexpr std::size_t kKeyMax = 20;
inline constexpr std::size_t kUserId = 25;    // int32: the publisher, or the member to receive
inline constexpr std::size_t kReserved = 29;  // int32, 0
inline constexpr std::size_t kBytes = 33;
}  // namespace media_registration

struct MediaRegistration {
    std::string keyText;  // the scrambled login key, at most 20 characters
    std::int32_t userId = 0;
    std::int32_t reserved = 0;
};

// The login key's decimal form scrambled with the deployment's key, cut to what the field
// holds.
std::string mediaKeyText(std::int32_t loginKey, std::string_view scrambleKey);

MediaRecord buildPublishRequest(const MediaRegistration& request);
MediaRecord buildReceiveRequest(const MediaRegistration& request);
// Exactly 33 bytes with the command's code.
std::optional<MediaRegistration> readPublishRequest(std::span<const std::uint8_t> datagram);
std::optional<MediaRegistration> readReceiveRequest(std::span<const std::uint8_t> datagram);

namespace publish_answer {
inline constexpr std::size_t kCode = 0;    // int32
inline constexpr std::size_t kResult = 4;  // uint8, 0 = accepted
inline constexpr std::size_t kUserId = 5;  // int32, echoed from the request
inline constexpr std::size_t kBytes = 13;  // bytes 9..12 are not read
}  // namespace publish_answer

struct PublishAnswer {
    std::uint8_t result = 0;
    std::int32_t userId = 0;
};

MediaRecord buildPublishAnswer(const PublishAnswer& answer);
// Exactly 13 bytes with code 3001.
std::optional<PublishAnswer> readPublishAnswer(std::span<const std::uint8_t> datagram);

namespace receive_answer {
inline constexpr std::size_t kCode = 0;           // int32
inline constexpr std::size_t kRelayAddress = 12;  // 4 bytes, network order; 0 = refused
inline constexpr std::size_t kRelayPort = 16;     // uint16
inline constexpr std::size_t kRelayText = 18;     // 200 bytes, zero-padded
inline constexpr std::size_t kRelayTextMax = 200;
inline constexpr std::size_t kBytes = 218;  // bytes 4..11 are not read
}  // namespace receive_answer

struct ReceiveAnswer {
    std::uint32_t relayAddress = 0;  // as in a socket address
    std::uint16_t relayPort = 0;
    std::string relayText;  // raw bytes up to the first zero
};

MediaRecord buildReceiveAnswer(const ReceiveAnswer& answer);
// Exactly 218 bytes with code 1502.
std::optional<ReceiveAnswer> readReceiveAnswer(std::span<const std::uint8_t> datagram);

// ---- Subscription 1001 / 1002 (receiver to relay) ----

namespace subscribe_request {
inline constexpr std::size_t kCode = 0;         // int32
inline constexpr std::size_t kUserId = 4;       // int32, the member received
inline constexpr std::size_t kChannelMask = 8;  // uint32, bit k-1 = channel k
inline constexpr std::size_t kBytes = 12;
}  // namespace subscribe_request

namespace unsubscribe_request {
inline constexpr std::size_t kCode = 0;    // int32
inline constexpr std::size_t kUserId = 4;  // int32
inline constexpr std::size_t kBytes = 8;
}  // namespace unsubscribe_request

struct Subscription {
    std::int32_t userId = 0;
    std::uint32_t channelMask = 0;
};

void writeSubscribeRequest(std::span<std::uint8_t> out, const Subscription& subscription);
MediaRecord buildSubscribeRequest(const Subscription& subscription);
std::optional<Subscription> readSubscribeRequest(std::span<const std::uint8_t> datagram);
MediaRecord buildUnsubscribeRequest(std::int32_t userId);
// The member's user id.
std::optional<std::int32_t> readUnsubscribeRequest(std::span<const std::uint8_t> datagram);

// ---- Audio packet: the payload of one data packet on the audio channel ----

namespace audio_packet {
inline constexpr std::int32_t kTypeValue = 9990;
inline constexpr std::size_t kType = 0;         // int32, not checked by receivers
inline constexpr std::size_t kChunkNumber = 4;  // int32
inline constexpr std::size_t kTimestamp = 8;    // int32, strictly increasing in a stream
inline constexpr std::size_t kDataLength = 12;  // int32
inline constexpr std::size_t kHeaderBytes = 16;
}  // namespace audio_packet

struct AudioPacket {
    std::int32_t chunkNumber = 0;
    std::int32_t timestamp = 0;
    std::span<const std::uint8_t> data;  // a view into the bytes read
};

// Header into the first 16 bytes of `out`, data behind it; `out` must hold both.
void writeAudioPacket(std::span<std::uint8_t> out, std::int32_t chunkNumber, std::int32_t timestamp,
                      std::span<const std::uint8_t> data);
MediaRecord buildAudioPacket(std::int32_t chunkNumber, std::int32_t timestamp,
                             std::span<const std::uint8_t> data);
// At least 16 bytes and exactly data length + 16.
std::optional<AudioPacket> readAudioPacket(std::span<const std::uint8_t> packet);

// ---- Video frame header: every video buffer starts with it ----

namespace video_header {
inline constexpr std::int32_t kTypeValue = 9991;
inline constexpr std::size_t kType = 0;             // int32
inline constexpr std::size_t kFrameNumber = 4;      // int32
inline constexpr std::size_t kVideoMode = 8;        // int32, index into the mode table
inline constexpr std::size_t kWidth = 12;           // int32
inline constexpr std::size_t kHeight = 16;          // int32
inline constexpr std::size_t kBitsPerPixel = 20;    // int32
inline constexpr std::size_t kTimestamp = 24;       // uint32
inline constexpr std::size_t kFlags = 28;           // uint8
inline constexpr std::size_t kDataLength = 29;      // int32, the whole frame's data
inline constexpr std::size_t kFragmentLength = 33;  // int32, this fragment's data; 0 elsewhere
inline constexpr std::size_t kBytes = 37;
inline constexpr std::uint8_t kKeyFrameFlag = 0x80;
inline constexpr std::uint8_t kCompressedFlag = 0x02;
inline constexpr std::size_t kMaxFragmentData = 1000;
}  // namespace video_header

struct VideoFrameHeader {
    std::int32_t type = video_header::kTypeValue;
    std::int32_t frameNumber = 0;
    std::int32_t videoMode = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 24;
    std::uint32_t timestamp = 0;
    std::uint8_t flags = 0;
    std::int32_t dataLength = 0;
    std::int32_t fragmentLength = 0;

    bool keyFrame() const { return (flags & video_header::kKeyFrameFlag) != 0; }
};

struct VideoFragment {
    VideoFrameHeader header;
    std::span<const std::uint8_t> data;  // a view into the bytes read
};

void writeVideoFrameHeader(std::span<std::uint8_t> out, const VideoFrameHeader& header);
// The header with its fragment length set to the slice's size, then the slice.
MediaRecord buildVideoFragment(const VideoFrameHeader& header, std::span<const std::uint8_t> slice);
// The first 37 bytes of any video buffer; nothing when fewer arrived.
std::optional<VideoFrameHeader> readVideoFrameHeader(std::span<const std::uint8_t> buffer);
// At least 37 bytes and exactly fragment length + 37.
std::optional<VideoFragment> readVideoFragment(std::span<const std::uint8_t> fragment);

}  // namespace kiv
