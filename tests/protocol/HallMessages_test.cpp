/*
 * Checks the hall records, from registration and login to entering a room, against byte arrays
 * laid out by hand. Vec writes these arrays without RecordWriter, so a mistake in that writer
 * cannot hide on both sides of a comparison. The first test runs the builders on filled structs;
 * later ones feed hand-made records to the readers, some of them cut short or with a false length.
 * The last two decode the room answer and the user record, encode them again and compare whole
 * arrays, which also shows that bytes without a named field survive the trip.
 */
#include "protocol/HallMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Hand-made records: every field placed byte by byte, without the record writer.
class Vec {
public:
    // Zero-filled, so a byte that no call sets is expected to be zero in the built record too.
    explicit Vec(std::size_t sizeBytes) : bytes_(sizeBytes) {}
    // Lowest byte first: 0x11223344 over four bytes becomes 44 33 22 11. at() throws when a field
    // would pass the end, so a wrong size or offset in a test stops it instead of writing outside
    // the array.
    Vec& le(std::size_t at, std::uint64_t value, std::size_t sizeBytes) {
        for (std::size_t i = 0; i < sizeBytes; ++i) bytes_.at(at + i) = (value >> (8 * i)) & 0xFF;
        return *this;
    }
    // The cast to unsigned keeps the bit pattern, so negative values come out right once cut to
    // four bytes: -9 becomes F7 FF FF FF.
    Vec& i32(std::size_t at, std::int64_t value) {
        return le(at, static_cast<std::uint64_t>(value), 4);
    }
    Vec& i16(std::size_t at, std::int64_t value) {
        return le(at, static_cast<std::uint64_t>(value), 2);
    }
    Vec& u8(std::size_t at, std::uint8_t value) { return le(at, value, 1); }
    // SS field from bytes already in wire form (ASCII or GBK).
    Vec& ss(std::size_t at, const std::string& wire) {
        bytes_.at(at) = static_cast<std::uint8_t>(wire.size());
        return raw(at + 1, wire);
    }
    // Also used alone for text whose length is stored elsewhere, such as the word filter with its
    // length at 345 and its bytes at 351.
    Vec& raw(std::size_t at, const std::string& wire) {
        for (std::size_t i = 0; i < wire.size(); ++i)
            bytes_.at(at + i) = static_cast<std::uint8_t>(wire[i]);
        return *this;
    }
    // The magic is a literal here, not the library's constant, so a change of that constant shows
    // up as a mismatch.
    Vec& head(std::int32_t code) { return i32(0, 824156).i32(4, code); }
    // The reference points into this Vec. In the call chains below the Vec is a temporary that
    // dies at the end of the full expression, so a result that is kept must be copied, as the
    // Bytes variables do.
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

const std::string kDigest = "e10adc3949ba59abbe56e057f20f883e";  // MD5 of "123456"
// Spelled out as bytes so that the conversion is measured against fixed values: four bytes in GBK,
// where the UTF-8 form of the same name has six.
const std::string kZhangSanGbk = "\xD5\xC5\xC8\xFD";
const std::string kZhangSanUtf8 = "张三";

// One identity goes into several layouts. Probe, logout and room query hold the user id at 12 and
// the session key at 16; the keep-alive holds them at 8 and 20. A builder that used the wrong
// header would therefore fail.
TEST(HallMessages, RequestsAndAnswersMatchTheirHandMadeLayouts) {
    SessionIdentity identity;
    identity.userId = 12345;
    identity.entryKey = 0;
    // Four different bytes, so a reversed byte order cannot pass.
    identity.sessionKey = 0x11223344;
    // A negative value checks the sign in 16 bits: -2 has to appear as FE FF.
    identity.sessionWord = -2;

    RegistrationRecord registration;
    registration.nickname = kZhangSanUtf8;
    registration.passwordDigest = kDigest;
    registration.headIndex = 3;
    registration.sex = 1;
    registration.age = 25;
    registration.country = "CN";
    registration.province = "GD";
    registration.telephone = "020";
    registration.mobile = "139";
    registration.email = "a@b.c";
    registration.qq = "10000";
    registration.introduction = "hi";
    registration.adapterAddress = "00AABBCCDDEE";

    LoginAnswer login;
    login.userId = 7;
    login.refusal = "no";
    login.sessionKey = 99;
    login.sessionWord = 5;
    login.loginKey = 4242;
    login.hallPage = "http://h/p";
    login.roomPicturePrefix = "http://h/r/";
    login.nickname = kZhangSanUtf8;
    // The numbers in these four names are record offsets. Distinct values expose a swap, and the
    // widths differ: two bytes each at 314 and 316, four each at 318 and 322.
    login.value314 = 1;
    login.value316 = 2;
    login.value318 = 3;
    login.value322 = 4;
    login.userType = 2;
    login.memberLevel = 6;
    login.rights = 0x21;
    // The filter sets the size of the login answer: its five bytes from 351 make 356, and 345
    // holds the 5.
    login.wordFilter = "ab|cd";

    ProfileRequest profile;
    profile.identity = identity;
    // Set on the copy inside the profile, so the cases built from identity itself keep an entry
    // key of zero. In the profile record it has to show up at 12.
    profile.identity.entryKey = 77;
    profile.nickname = "nick";
    profile.currentDigest = kDigest;
    // An empty digest leaves its whole field at 92 zero, length byte included, so the record ends
    // in 33 zero bytes and still has its full 125.
    profile.newDigest = "";

    EnterRoomRequest enter;
    enter.userId = 12345;
    enter.nickname = kZhangSanUtf8;
    enter.roomId = 1001;
    enter.passwordDigest = kDigest;
    enter.roomPassword = "pw";
    enter.hasVideoDevice = true;
    enter.hideFlag = 1;

    // Each case pairs the builder's output with the same record written by hand. Fields that are
    // zero or empty are left out of the hand-made side, since Vec starts out as zeros.
    const struct {
        const char* what;
        Bytes built;
        Bytes expected;
    } cases[] = {
        {"register 10001", buildRegisterRequest(registration),
         Vec(586)
             .head(10001)
             .ss(24, kZhangSanGbk)
             .ss(55, kDigest)
             .i16(88, 3)
             .i16(90, 1)
             .i16(92, 25)
             .ss(94, "CN")
             .ss(145, "GD")
             .ss(196, "020")
             .ss(227, "139")
             .ss(258, "a@b.c")
             .ss(289, "10000")
             .ss(320, "hi")
             .ss(571, "00AABBCCDDEE")
             .bytes()},
        {"register answer 10002", buildRegisterAnswer({80001, 3}),
         Vec(588).head(10002).i32(20, 80001).i32(584, 3).bytes()},
        {"probe 10008", buildProbeRequest(identity),
         Vec(75).head(10008).i32(12, 12345).i32(16, 0x11223344).i16(20, -2).bytes()},
        {"probe answer 10009", buildProbeAnswer(), Vec(28).head(10009).bytes()},
        {"login 11000", buildLoginRequest({7, 0x01020304, kDigest, 3}),
         Vec(75).head(11000).i32(12, 7).i32(22, 0x01020304).ss(38, kDigest).i32(71, 3).bytes()},
        {"guest login 11000", buildLoginRequest({0, 5, "", 0}),
         Vec(75).head(11000).i32(22, 5).bytes()},
        {"login answer 11001", buildLoginAnswer(login),
         Vec(356)
             .head(11001)
             .i32(8, 7)
             .ss(12, "no")
             .i32(63, 99)
             .i16(67, 5)
             .i32(77, 4242)
             .ss(81, "http://h/p")
             .ss(182, "http://h/r/")
             .ss(283, kZhangSanGbk)
             .i16(314, 1)
             .i16(316, 2)
             .i32(318, 3)
             .i32(322, 4)
             .i16(326, 2)
             .i16(328, 6)
             .i32(341, 0x21)
             .i16(345, 5)
             .raw(351, "ab|cd")
             .bytes()},
        {"logout 11002", buildLogoutRequest(identity, -9),
         Vec(32).head(11002).i32(12, 12345).i32(16, 0x11223344).i16(20, -2).i32(22, -9).bytes()},
        {"restart order 11003", buildRestartOrder(12345),
         Vec(12).head(11003).i32(8, 12345).bytes()},
        {"keep-alive 10021", buildKeepAliveRequest(identity),
         Vec(32).head(10021).i32(8, 12345).i32(20, 0x11223344).i16(24, -2).bytes()},
        {"keep-alive answer 10022", buildKeepAliveAnswer({0x0A0B0C0D, 0x1234}),
         Vec(26).head(10022).i32(20, 0x0A0B0C0D).i16(24, 0x1234).bytes()},
        {"profile 19021", buildProfileRequest(profile),
         Vec(125)
             .head(19021)
             .i32(8, 12345)
             .i32(12, 77)
             .i32(16, 0x11223344)
             .i16(20, -2)
             .ss(28, "nick")
             .ss(59, kDigest)
             .bytes()},
        {"profile answer 19022", buildProfileAnswer(1), Vec(20).head(19022).i32(16, 1).bytes()},
        {"room query 20007", buildRoomQuery(identity, 1001),
         Vec(34).head(20007).i32(12, 12345).i32(16, 0x11223344).i16(20, -2).i32(30, 1001).bytes()},
        {"room query answer 20008", buildRoomQueryAnswer({0, 1001, 2}),
         Vec(24).head(20008).i32(16, 1001).i32(20, 2).bytes()},
        {"enter room 20010", buildEnterRoomRequest(enter),
         Vec(119)
             .head(20010)
             .i32(8, 12345)
             .ss(12, kZhangSanGbk)
             .i32(43, 1001)
             .ss(63, kDigest)
             .ss(96, "pw")
             .u8(117, 1)
             .u8(118, 1)
             .bytes()},
    };
    // Comparing whole arrays also checks the length and the bytes between fields. EXPECT, unlike
    // ASSERT, lets the remaining cases run after a failure.
    for (const auto& c : cases) EXPECT_EQ(c.built, c.expected) << c.what;
}

TEST(HallMessages, ServerSideParsersReadTheClientRequests) {
    const Bytes login =
        Vec(75).head(11000).i32(12, 7).i32(22, 0x01020304).ss(38, kDigest).i32(71, 3).bytes();
    const LoginRequest request = readLoginRequest(login);
    EXPECT_EQ(request.userId, 7);
    EXPECT_EQ(request.instanceKey, 0x01020304);
    EXPECT_EQ(request.passwordDigest, kDigest);
    EXPECT_EQ(request.hallUrlId, 3);

    const Bytes registration =
        Vec(586).head(10001).ss(24, kZhangSanGbk).i16(92, 25).ss(571, "00AABBCCDDEE").bytes();
    // The three fields come from near the start, the middle and the end of the record. The rest
    // stay zero, which the reader has to accept.
    const RegistrationRecord parsed = readRegisterRequest(registration);
    EXPECT_EQ(parsed.nickname, kZhangSanUtf8);
    EXPECT_EQ(parsed.age, 25);
    EXPECT_EQ(parsed.adapterAddress, "00AABBCCDDEE");

    const Bytes query =
        Vec(34).head(20007).i32(8, 0).i32(12, 12345).i32(16, 8).i16(20, 9).i32(30, 1001).bytes();
    // The hall header is read from 12, 16 and 20; the zero at 8 would come out as the user id if
    // the room layout were used.
    EXPECT_EQ(readHallHeader(query).userId, 12345);
    EXPECT_EQ(readHallHeader(query).sessionKey, 8);
    EXPECT_EQ(readHallHeader(query).sessionWord, 9);
    EXPECT_EQ(readRoomQueryRoomId(query), 1001);

    const Bytes keepAlive =
        Vec(32).head(10021).i32(8, 12345).i32(16, 4).i32(20, 8).i16(24, 9).bytes();
    // In the room header the user id is at 8 and the entry key at 16, where the hall header has
    // its session key. The values 4, 8 and 9 differ, so a mix-up shows.
    EXPECT_EQ(readRoomHeader(keepAlive).userId, 12345);
    EXPECT_EQ(readRoomHeader(keepAlive).entryKey, 4);
    EXPECT_EQ(readRoomHeader(keepAlive).sessionWord, 9);

    EXPECT_EQ(readLogoutInstanceKey(Vec(32).head(11002).i32(22, -9).bytes()), -9);

    const ProfileRequest profile = readProfileRequest(Vec(125)
                                                          .head(19021)
                                                          .i32(8, 5)
                                                          .i32(12, 6)
                                                          .ss(28, kZhangSanGbk)
                                                          .ss(59, kDigest)
                                                          .ss(92, "x")
                                                          .bytes());
    EXPECT_EQ(profile.identity.userId, 5);
    EXPECT_EQ(profile.identity.entryKey, 6);
    EXPECT_EQ(profile.nickname, kZhangSanUtf8);
    EXPECT_EQ(profile.currentDigest, kDigest);
    // The one-letter value passes through as it is: the reader does not insist on the 32
    // characters of a digest.
    EXPECT_EQ(profile.newDigest, "x");

    const EnterRoomRequest enter = readEnterRoomRequest(
        Vec(119).head(20010).i32(43, 1001).ss(96, "pw").u8(117, 1).u8(118, 2).bytes());
    EXPECT_EQ(enter.roomId, 1001);
    EXPECT_EQ(enter.roomPassword, "pw");
    EXPECT_TRUE(enter.hasVideoDevice);
    // The flag keeps its number and is not reduced to yes or no. The neighbouring bytes 117 and
    // 118 hold 1 and 2, so a swap would also show.
    EXPECT_EQ(enter.hideFlag, 2);
}

TEST(HallMessages, LoginAnswerFieldsAreReadFromTheirOffsets) {
    const Bytes record = Vec(360)
                             .head(11001)
                             .i32(8, 7)
                             .ss(12, "bad")
                             .i32(63, 99)
                             .i16(67, -5)
                             .i32(77, 4242)
                             .ss(81, "http://h/p")
                             .ss(182, "pre")
                             .ss(283, kZhangSanGbk)
                             .i16(314, 1)
                             .i16(316, 2)
                             .i32(318, 3)
                             .i32(322, 4)
                             .i16(326, 2)
                             .i16(328, 6)
                             .i32(341, 0x21)
                             .i16(345, 4)
                             .raw(351, "a|bc")
                             .bytes();
    const LoginAnswer answer = readLoginAnswer(record);
    EXPECT_EQ(answer.userId, 7);
    EXPECT_EQ(answer.refusal, "bad");
    EXPECT_EQ(answer.sessionKey, 99);
    EXPECT_EQ(answer.sessionWord, -5);
    EXPECT_EQ(answer.loginKey, 4242);
    EXPECT_EQ(answer.hallPage, "http://h/p");
    EXPECT_EQ(answer.roomPicturePrefix, "pre");
    EXPECT_EQ(answer.nickname, kZhangSanUtf8);
    EXPECT_EQ(answer.value314, 1);
    EXPECT_EQ(answer.value316, 2);
    EXPECT_EQ(answer.value318, 3);
    EXPECT_EQ(answer.value322, 4);
    EXPECT_EQ(answer.userType, 2);
    EXPECT_EQ(answer.memberLevel, 6);
    EXPECT_EQ(answer.rights, 0x21);
    // The record has 360 bytes, five more than 351 + 4. The length at 345 decides, so the zeros
    // behind the filter must not become part of it.
    EXPECT_EQ(answer.wordFilter, "a|bc");
}

TEST(HallMessages, ShortOrLyingAnswersAreReadOnlyAsFarAsTheyGo) {
    // The word filter claims 1000 bytes but 3 arrived.
    const Bytes cut = Vec(354).head(11001).i16(345, 1000).raw(351, "xyz").bytes();
    EXPECT_EQ(readLoginAnswer(cut).wordFilter, "xyz");
    // A negative length gives an empty filter, although three bytes are present behind it.
    EXPECT_EQ(readLoginAnswer(Vec(354).head(11001).i16(345, -3).bytes()).wordFilter, "");

    // 70 bytes end just after the session word at 67, which arrived as zero. Nickname at 283 and
    // rights at 341 lie beyond the end and must read as empty and zero instead of failing.
    const LoginAnswer header =
        readLoginAnswer(Vec(70).head(11001).i32(8, 7).ss(12, "r").i32(63, 9).bytes());
    EXPECT_EQ(header.userId, 7);
    EXPECT_EQ(header.refusal, "r");
    EXPECT_EQ(header.sessionKey, 9);
    EXPECT_EQ(header.sessionWord, 0);
    EXPECT_EQ(header.nickname, "");
    EXPECT_EQ(header.rights, 0);

    // The room descriptor starts at 91, so 100 bytes hold its id and little more. The user record,
    // which starts at 1559, is absent as a whole.
    const EnterRoomAnswer enter =
        readEnterRoomAnswer(Vec(100).head(20011).i32(12, 1001).ss(20, "x").i32(91, 1001).bytes());
    EXPECT_EQ(enter.roomId, 1001);
    EXPECT_EQ(enter.refusal, "x");
    EXPECT_EQ(enter.room.roomId, 1001);
    EXPECT_EQ(enter.room.name, "");  // missing bytes of the descriptor read as zero
    EXPECT_EQ(enter.user.userId, 0);

    // The result belongs at 20, past these 14 bytes, so it reads as zero. A caller cannot tell
    // such a short answer from a real result of zero.
    EXPECT_EQ(readRoomQueryAnswer(Vec(14).head(20008).bytes()).result, 0);
    // The new user id fills 20 to 23 and arrives whole, while the result at 584 does not. The same
    // short record thus gives one real value and one zero.
    EXPECT_EQ(readRegisterAnswer(Vec(24).head(10002).i32(20, 5).bytes()).result, 0);
    EXPECT_EQ(readRegisterAnswer(Vec(24).head(10002).i32(20, 5).bytes()).newUserId, 5);
}

TEST(HallMessages, ProbeAnswerCarriesItsSourceOnceStamped) {
    Bytes answer = buildProbeAnswer();
    // Stamping changes the finished record in place: the four address bytes go to 22 and the
    // 16-bit port to 26, which ends exactly at 28.
    stampProbeSource(answer, 0x0100007F, 9000);
    EXPECT_EQ(answer, Vec(28).head(10009).i32(22, 0x0100007F).i16(26, 9000).bytes());
    EXPECT_EQ(readProbeAnswer(answer).sourceAddress, 0x0100007Fu);
    EXPECT_EQ(readProbeAnswer(answer).sourcePort, 9000);

    // One byte too short for the port. The address would still fit, but the record must stay
    // wholly untouched, not half stamped.
    Bytes shorter = Vec(27).head(10009).bytes();
    const Bytes before = shorter;
    stampProbeSource(shorter, 0x0100007F, 9000);
    EXPECT_EQ(shorter, before);
}

TEST(HallMessages, EnterRoomAnswerCarriesDescriptorAndOwnUserRecord) {
    // Start of the room descriptor and, below, of the user record within the answer. Adding them
    // to each field keeps the offsets relative, so they can be compared with the layout of each
    // part; 1559 + 210 gives the full 1769 bytes.
    const std::size_t d = 91;
    const std::size_t u = 1559;
    const Bytes record = Vec(1769)
                             .head(20011)
                             .i32(12, 1001)
                             .i32(d, 1001)
                             .ss(d + 4, kZhangSanGbk)
                             .i16(d + 55, 8)
                             .i16(d + 95, 2)
                             .ss(d + 102, "note")
                             .i16(d + 203, 3)
                             .i32(d + 241, 1500)
                             .i32(d + 245, 4)
                             .i16(d + 257, 2)
                             .i16(d + 259, 3)
                             .i16(d + 261, 1)
                             .ss(d + 728, "w1")
                             .ss(d + 929, "w2")
                             .ss(d + 1130, "w3")
                             .i32(d + 1331, 20)
                             .ss(d + 1344, "  color:red; \r\n")
                             .u8(d + 1445, 1)
                             .u8(d + 215, 0xAB)  // a byte without a name
                             .ss(d + 272, "site")
                             .ss(d + 324, "http://two/")
                             .ss(d + 311, "forum")
                             .ss(d + 627, "http://four/")
                             .ss(d + 526, "http://one/")
                             .i32(u, 12345)
                             .ss(u + 4, "me")
                             .ss(u + 35, kDigest)
                             .i32(u + 121, 0x21)
                             .i32(u + 125, 0x3F)
                             .i16(u + 129, 2)
                             .i16(u + 131, 1)
                             .i32(u + 180, 555)
                             .i32(u + 184, 66)
                             .i16(u + 188, 7)
                             .bytes();
    const EnterRoomAnswer answer = readEnterRoomAnswer(record);
    EXPECT_EQ(answer.roomId, 1001);
    EXPECT_EQ(answer.refusal, "");
    const RoomDescriptor& room = answer.room;
    EXPECT_EQ(room.roomId, 1001);
    EXPECT_EQ(room.name, kZhangSanUtf8);
    EXPECT_EQ(room.kind, 8);
    EXPECT_EQ(room.networkLine, 2);
    EXPECT_EQ(room.note, "note");
    EXPECT_EQ(room.publicMics, 3);
    EXPECT_EQ(room.giftIntervalMs, 1500);
    EXPECT_EQ(room.giftsPerStep, 4);
    EXPECT_EQ(room.publicChatMinType, 2);
    EXPECT_EQ(room.privateChatMinType, 3);
    EXPECT_EQ(room.publicMicBarsRegistered, 1);
    EXPECT_EQ(room.welcome[0], "w1");
    EXPECT_EQ(room.welcome[1], "w2");
    EXPECT_EQ(room.welcome[2], "w3");
    EXPECT_EQ(room.chatIntervalSeconds, 20);
    EXPECT_EQ(room.welcomeStyle, "color:red;");
    EXPECT_EQ(room.giftOpensConfirmMic, 1);
    // The raw bytes stay with the decoded room, so a value the struct has no name for can still be
    // reached and sent on.
    EXPECT_EQ(room.raw[215], 0xAB);
    // Link names in offset order, their addresses in the order 526, 324, 425, 627.
    EXPECT_EQ(room.links[0].name, "site");
    EXPECT_EQ(room.links[0].address, "http://one/");
    EXPECT_EQ(room.links[1].address, "http://two/");
    EXPECT_EQ(room.links[3].name, "forum");
    EXPECT_EQ(room.links[3].address, "http://four/");
    // The trimmed style is written back into the raw bytes the room gets.
    EXPECT_EQ(room.raw[1344], 10);
    EXPECT_EQ(room.raw[1345], 'c');
    // First byte after the trimmed text, 1345 + 10. It must be zero because the tail of the longer
    // original is cleared as well.
    EXPECT_EQ(room.raw[1355], 0);

    const OwnUserRecord& user = answer.user;
    EXPECT_EQ(user.userId, 12345);
    EXPECT_EQ(user.nickname, "me");
    EXPECT_EQ(user.passwordDigest, kDigest);
    EXPECT_EQ(user.rights, 0x21);
    // hasRight takes a bit number, not a mask: 0x21 has bits 0 and 5 set, so 1 is refused.
    EXPECT_TRUE(user.hasRight(0));
    EXPECT_TRUE(user.hasRight(5));
    EXPECT_FALSE(user.hasRight(1));
    EXPECT_EQ(user.micRights, 0x3F);
    EXPECT_EQ(user.userType, 2);
    EXPECT_EQ(user.memberLevel, 1);
    EXPECT_EQ(user.entryKey, 555);
    EXPECT_EQ(user.sessionKey, 66);
    EXPECT_EQ(user.sessionWord, 7);

    // Built again by the server side, the answer is the same record but for the trimmed style.
    Bytes expected = record;
    expected[d + 1344] = 10;
    // The style field holds 100 bytes after its length byte, up to the next field at 1445. The ten
    // letters are laid down again from its start and the other 90 bytes set to zero.
    for (std::size_t i = 0; i < 100; ++i) expected[d + 1345 + i] = i < 10 ? "color:red;"[i] : 0;
    // The whole array has to match, so the unnamed byte at 215, the link addresses in their odd
    // order and the user record must all come back in their places.
    EXPECT_EQ(buildEnterRoomAnswer(answer), expected);
}

TEST(HallMessages, OwnUserRecordKeepsUnnamedBytesAndWritesItsFields) {
    // The record starts with user id 1 and an unnamed byte at 150. The id has to be replaced by
    // the 7 set below, while 0x5A has to come through.
    OwnUserRecord user = OwnUserRecord::decode(Vec(210).u8(150, 0x5A).i32(0, 1).bytes());
    user.userId = 7;
    user.nickname = kZhangSanUtf8;
    user.passwordDigest = kDigest;
    user.value101 = 1;
    user.value103 = 2;
    user.value107 = 3;
    user.value111 = 4;
    user.rights = 0x21;
    user.micRights = 6;
    user.userType = 2;
    user.memberLevel = 9;
    user.entryKey = 10;
    user.sessionKey = 11;
    user.sessionWord = 12;
    // Encoding writes the current fields over the bytes kept from decoding. A record put together
    // from its fields alone would lose the byte at 150.
    const auto bytes = user.encode();
    const Bytes expected = Vec(210)
                               .u8(150, 0x5A)
                               .i32(0, 7)
                               .ss(4, kZhangSanGbk)
                               .ss(35, kDigest)
                               .i16(101, 1)
                               .i16(103, 2)
                               .i32(107, 3)
                               .i32(111, 4)
                               .i32(121, 0x21)
                               .i32(125, 6)
                               .i16(129, 2)
                               .i16(131, 9)
                               .i32(180, 10)
                               .i32(184, 11)
                               .i16(188, 12)
                               .bytes();
    // Copied into a vector first, so that both sides of the comparison have the same type.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
    // Reads value111 back from the hand-made array, not from the encoder's output, so the reader's
    // offset is checked by itself.
    EXPECT_EQ(OwnUserRecord::decode(expected).value111, 4);
}

}  // namespace
}  // namespace kiv
