/*
 * Checks the builders and readers of the media messages against records placed byte by byte, so
 * that a layout mistake shared by a builder and its reader cannot cancel itself out. Vec makes the
 * expected bytes: the first test compares them with what the builders return, the second feeds
 * them to the readers, and the third gives the readers records with a wrong size, code, magic or
 * length. The last test follows a login key through scrambling, into the registration field and
 * back.
 */
#include "protocol/MediaMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/TextUtils.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Hand-made records: every field placed byte by byte, without the record writer.
class Vec {
public:
    // The record starts as zero bytes and never grows, so a field left out of a chain is expected
    // to be zero and the size given here is the exact message length.
    explicit Vec(std::size_t sizeBytes) : bytes_(sizeBytes) {}
    // Puts the lowest byte first: le(0, 1501, 3) gives DD 05 00. at() throws when a field runs
    // past the record, so a wrong offset or size in a test stops it instead of writing elsewhere.
    Vec& le(std::size_t at, std::uint64_t value, std::size_t sizeBytes) {
        for (std::size_t i = 0; i < sizeBytes; ++i) bytes_.at(at + i) = (value >> (8 * i)) & 0xFF;
        return *this;
    }
    Vec& u32(std::size_t at, std::uint64_t value) { return le(at, value, 4); }
    // The cast widens a negative value with its sign, and the low four bytes are then its two's
    // complement: -5 becomes FB FF FF FF.
    Vec& i32(std::size_t at, std::int64_t value) {
        return le(at, static_cast<std::uint64_t>(value), 4);
    }
    Vec& u16(std::size_t at, std::uint16_t value) { return le(at, value, 2); }
    Vec& u8(std::size_t at, std::uint8_t value) { return le(at, value, 1); }
    // Puts the characters with neither a length byte nor a terminator; whatever follows them keeps
    // its value.
    Vec& raw(std::size_t at, const std::string& wire) {
        for (std::size_t i = 0; i < wire.size(); ++i)
            bytes_.at(at + i) = static_cast<std::uint8_t>(wire[i]);
        return *this;
    }
    // Puts a length byte and then the characters. It knows nothing of the field's width, so the
    // caller's next offset has to allow for it: a key field of 20 characters at 4 ends at 4 + 1 +
    // 20 = 25.
    Vec& ss(std::size_t at, const std::string& wire) {
        bytes_.at(at) = static_cast<std::uint8_t>(wire.size());
        return raw(at + 1, wire);
    }
    // Returns a reference into this object; the tests copy it or use it up within the same
    // statement, before a temporary Vec goes away.
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

Bytes payloadOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// 192.168.1.20 as it stands in a socket address: first octet first in memory.
constexpr std::uint32_t kRelayAddress = 0x1401A8C0;

TEST(MediaMessages, BuildersMatchTheirHandMadeLayouts) {
    const Bytes payload = payloadOf("abc");
    MediaRegistration registration{"0a1b2c3d4e", 777, 0};
    ReceiveAnswer receive{kRelayAddress, 6001, "relay-7"};
    // The type, the bits per pixel and the fragment length are not set here, yet the expected
    // record holds 9991, 24 and 3. The first two must come from the header's defaults or the
    // builder, and the 3 is the size of the payload.
    VideoFrameHeader video;
    video.frameNumber = 12;
    video.videoMode = 2;
    video.width = 320;
    video.height = 240;
    video.timestamp = 0xFFFFFFF0u;
    video.flags = 130;
    // Goes to offset 29 as given, while the 3 bytes really carried are counted separately at 33.
    video.dataLength = 2500;

    struct Case {
        const char* name;
        Bytes built;
        Bytes expected;
    };
    // Sizes are the fixed part plus the payload: 11 + 3 = 14 for a data packet, 16 + 3 = 19 for
    // audio, 37 + 3 = 40 for a video fragment. The 3000 and 1501 records share one layout and
    // differ in the code alone. In 1502 the text has the 200 bytes from offset 18 to itself, with
    // no length byte, which gives 218. The one-byte flags at 28 leave the video fields behind them
    // unaligned, at 29 and 33.
    const Case cases[] = {
        {"data packet", buildMediaDataPacket(0xA1B2C3D4, 2, payload),
         Vec(14).u32(0, 0xF1234567).u32(4, 0xA1B2C3D4).u16(8, 3).u8(10, 2).raw(11, "abc").bytes()},
        {"empty data packet", buildMediaDataPacket(0, 32, {}),
         Vec(11).u32(0, 0xF1234567).u8(10, 32).bytes()},
        {"resend request", buildResendRequest(0x01020304, 31),
         Vec(9).u32(0, 0xF7654321).u32(4, 0x01020304).u8(8, 31).bytes()},
        {"3000", buildPublishRequest(registration),
         Vec(33).i32(0, 3000).ss(4, "0a1b2c3d4e").i32(25, 777).bytes()},
        {"1501", buildReceiveRequest(registration),
         Vec(33).i32(0, 1501).ss(4, "0a1b2c3d4e").i32(25, 777).bytes()},
        {"3001 accepted", buildPublishAnswer({0, -5}), Vec(13).i32(0, 3001).i32(5, -5).bytes()},
        {"3001 refused", buildPublishAnswer({1, 9}),
         Vec(13).i32(0, 3001).u8(4, 1).i32(5, 9).bytes()},
        {"1502", buildReceiveAnswer(receive),
         Vec(218).i32(0, 1502).u32(12, kRelayAddress).u16(16, 6001).raw(18, "relay-7").bytes()},
        {"1502 refusal", buildReceiveAnswer({}), Vec(218).i32(0, 1502).bytes()},
        {"1001", buildSubscribeRequest({4242, 0x00FFFFFF}),
         Vec(12).i32(0, 1001).i32(4, 4242).u32(8, 0x00FFFFFF).bytes()},
        {"1002", buildUnsubscribeRequest(4242), Vec(8).i32(0, 1002).i32(4, 4242).bytes()},
        {"audio packet", buildAudioPacket(7, -100, payload),
         Vec(19).i32(0, 9990).i32(4, 7).i32(8, -100).i32(12, 3).raw(16, "abc").bytes()},
        {"video fragment", buildVideoFragment(video, payload),
         Vec(40)
             .i32(0, 9991)
             .i32(4, 12)
             .i32(8, 2)
             .i32(12, 320)
             .i32(16, 240)
             .i32(20, 24)
             .u32(24, 0xFFFFFFF0u)
             .u8(28, 130)
             .i32(29, 2500)
             .i32(33, 3)
             .raw(37, "abc")
             .bytes()},
    };
    // EXPECT keeps going after a mismatch, so one run reports every broken layout by its name.
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
}

TEST(MediaMessages, ReadersTakeTheirHandMadeLayouts) {
    // Held in a named variable because the packet's payload points into these bytes, as the
    // pointer comparison below proves; they have to outlive the packet.
    const Bytes data =
        Vec(15).u32(0, 0xF1234567).u32(4, 0xFFFFFFFA).u16(8, 4).u8(10, 33).raw(11, "wxyz").bytes();
    const auto packet = readMediaDataPacket(data);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->sequence, 0xFFFFFFFAu);
    EXPECT_EQ(packet->channel, 33);  // well-formed; the channel range is the endpoint's rule
    EXPECT_EQ(packet->payload.data(), data.data() + 11);
    EXPECT_EQ(packet->payload.size(), 4u);

    const auto resend = readResendRequest(Vec(9).u32(0, 0xF7654321).u32(4, 99).u8(8, 2).bytes());
    ASSERT_TRUE(resend);
    EXPECT_EQ(resend->sequence, 99u);
    EXPECT_EQ(resend->channel, 2);

    // The key is shorter than its field: the length byte is 4 and the other 16 bytes stay zero, so
    // keyText must end at the length and not at the field's end.
    const Bytes registration = Vec(33).i32(0, 1501).ss(4, "ff00").i32(25, -3).i32(29, 8).bytes();
    const auto receive = readReceiveRequest(registration);
    ASSERT_TRUE(receive);
    EXPECT_EQ(receive->keyText, "ff00");
    EXPECT_EQ(receive->userId, -3);
    EXPECT_EQ(receive->reserved, 8);
    // The same 33 bytes suit the other request in everything but the code, so the code alone makes
    // this reader refuse them.
    EXPECT_FALSE(readPublishRequest(registration));
    // The length byte is trusted only up to the field's 20 characters.
    const auto longKey = readPublishRequest(
        Vec(33).i32(0, 3000).u8(4, 200).raw(5, std::string(20, 'k')).i32(25, 1).bytes());
    ASSERT_TRUE(longKey);
    EXPECT_EQ(longKey->keyText, std::string(20, 'k'));

    // The last four bytes may hold anything: a value there does not make the reader refuse the
    // answer.
    const auto published =
        readPublishAnswer(Vec(13).i32(0, 3001).u8(4, 0).i32(5, 777).u32(9, 0xDEADBEEF).bytes());
    ASSERT_TRUE(published);
    EXPECT_EQ(published->result, 0);
    EXPECT_EQ(published->userId, 777);

    // The text fills all 200 bytes without a zero to end it, so the reader has to stop at the
    // field's width. The nonzero word at offset 4 is no reason to refuse either.
    const auto relay = readReceiveAnswer(Vec(218)
                                             .i32(0, 1502)
                                             .u32(4, 0xFFFFFFFF)
                                             .u32(12, kRelayAddress)
                                             .u16(16, 6001)
                                             .raw(18, std::string(200, 'r'))
                                             .bytes());
    ASSERT_TRUE(relay);
    EXPECT_EQ(relay->relayAddress, kRelayAddress);
    EXPECT_EQ(relay->relayPort, 6001);
    EXPECT_EQ(relay->relayText, std::string(200, 'r'));

    const auto subscription =
        readSubscribeRequest(Vec(12).i32(0, 1001).i32(4, 5).u32(8, 0x80000001u).bytes());
    ASSERT_TRUE(subscription);
    EXPECT_EQ(subscription->userId, 5);
    EXPECT_EQ(subscription->channelMask, 0x80000001u);
    // An empty optional does not equal 5, so this one comparison covers both a refusal and a wrong
    // id.
    EXPECT_EQ(readUnsubscribeRequest(Vec(8).i32(0, 1002).i32(4, 5).bytes()), 5);

    // The audio packet's type is not looked at.
    const Bytes audioBytes = Vec(18).i32(0, 1).i32(4, 3).i32(8, 1000).i32(12, 2).bytes();
    // The two bytes after the 16-byte header match the length at offset 12. The data points into
    // audioBytes, which is why that is a variable too.
    const auto audio = readAudioPacket(audioBytes);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->chunkNumber, 3);
    EXPECT_EQ(audio->timestamp, 1000);
    EXPECT_EQ(audio->data.data(), audioBytes.data() + 16);
    EXPECT_EQ(audio->data.size(), 2u);

    // One byte follows the 37-byte header and agrees with the fragment length at 33. The 5000 at
    // 29 is larger than the record and is not held against its size.
    const Bytes fragmentBytes = Vec(38)
                                    .i32(0, 9991)
                                    .i32(4, 4)
                                    .i32(8, 1)
                                    .i32(12, 176)
                                    .i32(16, 144)
                                    .i32(20, 24)
                                    .u32(24, 0x80000000u)
                                    .u8(28, 2)
                                    .i32(29, 5000)
                                    .i32(33, 1)
                                    .bytes();
    const auto fragment = readVideoFragment(fragmentBytes);
    ASSERT_TRUE(fragment);
    EXPECT_EQ(fragment->header.type, 9991);
    EXPECT_EQ(fragment->header.frameNumber, 4);
    EXPECT_EQ(fragment->header.videoMode, 1);
    EXPECT_EQ(fragment->header.width, 176);
    EXPECT_EQ(fragment->header.height, 144);
    EXPECT_EQ(fragment->header.bitsPerPixel, 24);
    EXPECT_EQ(fragment->header.timestamp, 0x80000000u);
    // Flags 2 and 130 differ only in the bit 0x80 (130 = 128 + 2), and that bit turns keyFrame()
    // from false here to true in the last check of this test.
    EXPECT_FALSE(fragment->header.keyFrame());
    EXPECT_EQ(fragment->header.dataLength, 5000);
    EXPECT_EQ(fragment->header.fragmentLength, 1);
    EXPECT_EQ(fragment->data.size(), 1u);
    EXPECT_TRUE(readVideoFrameHeader(Vec(37).u8(28, 130).bytes())->keyFrame());
}

TEST(MediaMessages, ReadersRefuseWhatReceiversRefuse) {
    using Reader = std::function<bool(const Bytes&)>;
    // The readers return different optional types; these wrappers reduce them to a bool so that
    // one table can hold them. The table keeps pointers to the wrappers, so they must live as long
    // as it does.
    const Reader data = [](const Bytes& b) { return readMediaDataPacket(b).has_value(); };
    const Reader resend = [](const Bytes& b) { return readResendRequest(b).has_value(); };
    const Reader publish = [](const Bytes& b) { return readPublishRequest(b).has_value(); };
    const Reader receive = [](const Bytes& b) { return readReceiveRequest(b).has_value(); };
    const Reader published = [](const Bytes& b) { return readPublishAnswer(b).has_value(); };
    const Reader relay = [](const Bytes& b) { return readReceiveAnswer(b).has_value(); };
    const Reader subscribe = [](const Bytes& b) { return readSubscribeRequest(b).has_value(); };
    const Reader unsubscribe = [](const Bytes& b) { return readUnsubscribeRequest(b).has_value(); };
    const Reader audio = [](const Bytes& b) { return readAudioPacket(b).has_value(); };
    const Reader fragment = [](const Bytes& b) { return readVideoFragment(b).has_value(); };
    const Reader header = [](const Bytes& b) { return readVideoFrameHeader(b).has_value(); };

    struct Case {
        const char* name;
        const Reader* reader;
        Bytes bytes;
    };
    // The length rows sit one byte to either side of a match: a data length of 3 needs 11 + 3 = 14
    // bytes and gets 13. A length of -16 in a 16-byte audio record would pass a check that only
    // looked for too few bytes, and 16 + 0x7FFFFFFF does not fit a signed 32-bit sum. The audio
    // and fragment length rows leave the type at zero, which the accepted records below show is
    // not what gets them refused.
    const Case cases[] = {
        {"data: empty", &data, {}},
        {"data: header cut", &data, Vec(10).u32(0, 0xF1234567).bytes()},
        {"data: wrong magic", &data, Vec(11).u32(0, 0xF1234566).bytes()},
        {"data: one byte more than its length", &data, Vec(12).u32(0, 0xF1234567).bytes()},
        {"data: one byte less than its length", &data,
         Vec(13).u32(0, 0xF1234567).u16(8, 3).bytes()},
        {"data: length past any datagram", &data,
         Vec(11).u32(0, 0xF1234567).u16(8, 0xFFFF).bytes()},
        {"resend: 8 bytes", &resend, Vec(8).u32(0, 0xF7654321).bytes()},
        {"resend: 10 bytes", &resend, Vec(10).u32(0, 0xF7654321).bytes()},
        {"resend: data magic", &resend, Vec(9).u32(0, 0xF1234567).bytes()},
        {"3000: 32 bytes", &publish, Vec(32).i32(0, 3000).bytes()},
        {"3000: 34 bytes", &publish, Vec(34).i32(0, 3000).bytes()},
        {"3000: code 1501", &publish, Vec(33).i32(0, 1501).bytes()},
        {"1501: code 3000", &receive, Vec(33).i32(0, 3000).bytes()},
        {"1501: 3 bytes", &receive, Vec(3).le(0, 1501, 3).bytes()},
        {"3001: 12 bytes", &published, Vec(12).i32(0, 3001).bytes()},
        {"3001: 14 bytes", &published, Vec(14).i32(0, 3001).bytes()},
        {"3001: code 1502", &published, Vec(13).i32(0, 1502).bytes()},
        {"1502: 217 bytes", &relay, Vec(217).i32(0, 1502).bytes()},
        {"1502: 219 bytes", &relay, Vec(219).i32(0, 1502).bytes()},
        {"1502: code 3001", &relay, Vec(218).i32(0, 3001).bytes()},
        {"1001: 11 bytes", &subscribe, Vec(11).i32(0, 1001).bytes()},
        {"1001: 13 bytes", &subscribe, Vec(13).i32(0, 1001).bytes()},
        {"1001: code 1002", &subscribe, Vec(12).i32(0, 1002).bytes()},
        {"1002: 7 bytes", &unsubscribe, Vec(7).i32(0, 1002).bytes()},
        {"1002: 9 bytes", &unsubscribe, Vec(9).i32(0, 1002).bytes()},
        {"1002: code 1001", &unsubscribe, Vec(8).i32(0, 1001).bytes()},
        {"audio: 15 bytes", &audio, Vec(15).i32(0, 9990).bytes()},
        {"audio: one byte more than its length", &audio, Vec(16 + 5 + 1).i32(12, 5).bytes()},
        {"audio: one byte less than its length", &audio, Vec(16 + 5 - 1).i32(12, 5).bytes()},
        {"audio: negative length", &audio, Vec(16).i32(12, -16).bytes()},
        {"audio: largest length", &audio, Vec(16).i32(12, 0x7FFFFFFF).bytes()},
        {"video: 36 bytes", &header, Vec(36).i32(0, 9991).bytes()},
        {"fragment: 36 bytes", &fragment, Vec(36).i32(0, 9991).bytes()},
        {"fragment: one byte more than its length", &fragment,
         Vec(37 + 10 + 1).i32(33, 10).bytes()},
        {"fragment: one byte less than its length", &fragment,
         Vec(37 + 10 - 1).i32(33, 10).bytes()},
        {"fragment: negative length", &fragment, Vec(37).i32(33, -37).bytes()},
    };
    for (const Case& c : cases) EXPECT_FALSE((*c.reader)(c.bytes)) << c.name;

    // The smallest of each that is taken, so the table above is not refusing everything.
    EXPECT_TRUE(data(Vec(11).u32(0, 0xF1234567).bytes()));
    EXPECT_TRUE(audio(Vec(16).bytes()));
    EXPECT_TRUE(fragment(Vec(37).bytes()));
    // The header reader does not compare the fragment length with the size: it takes 37 bytes that
    // announce 500 more.
    EXPECT_TRUE(header(Vec(37).i32(33, 500).bytes()));
}

// Each digit takes two hex characters after the first two, so ten digits would need 2 + 20 = 22.
// The cut at 20 falls between pairs, and the shortened text still unscrambles to the digits that
// are left.
TEST(MediaMessages, KeyTextIsTheScrambledDecimalLoginKeyCutToTwentyCharacters) {
    const std::string key = "vMxQb/348wKL-";
    struct Case {
        std::int32_t loginKey;
        const char* keptDigits;
    };
    const Case cases[] = {
        {123456789, "123456789"},   // nine digits: 2 + 18 hex characters, all kept
        {1234567890, "123456789"},  // ten: the cut drops the last digit
        {42, "42"},
    };
    for (const Case& c : cases) {
        const std::string text = mediaKeyText(c.loginKey, key);
        // Twenty is the width of the key field in the 3000 and 1501 records; a longer text could
        // not come back whole from there.
        EXPECT_LE(text.size(), 20u);
        const auto back = unscrambleHex(text, key);
        ASSERT_TRUE(back) << c.loginKey;
        EXPECT_EQ(*back, c.keptDigits);
        // Travels whole in its field.
        EXPECT_EQ(readPublishRequest(buildPublishRequest({text, 1, 0}))->keyText, text);
    }
}

}  // namespace
}  // namespace kiv
