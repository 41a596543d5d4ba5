/*
 * Pins the byte layout of the chat, fun phrase and dice records as both the client and the server
 * use them. Builder tests make a record from plain arguments and look at it through RecordReader
 * by numeric offset. Reader tests start from records filled with RecordWriter, so a builder and a
 * reader that share one wrong offset still fail. Round trips then join the two sides. Text goes
 * into the calls as UTF-8 and sits in the records as GBK, so text lengths in a record count GBK
 * bytes. The requests share one constant identity, and no test leaves state for another.
 */
#include "protocol/ChatMessages.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "foundation/Gbk.h"
#include "foundation/WireRecord.h"
#include "protocol/Commands.h"
#include "transport/MessageEnvelope.h"

namespace kiv {
namespace {

// The five values differ, so two header fields written in each other's place make an offset check
// fail. In a chat line they land at 8, 12, 16, 20 and, as 16 bits, at 24.
const SessionIdentity kMe{1001, 77, 5555, 999, 12};

// A text field takes one length byte plus its full capacity, however short the text: the nickname
// at 30 with capacity 30 ends before 61, the picture at 61 with capacity 10 before 72. Changing
// one capacity therefore moves the fields after it.
TEST(ChatMessages, ChatLineFieldsSitAtTheirOffsets) {
    ChatRequestArgs line;
    line.userIdTo = 42;
    line.nickNameTo = "小红";
    line.imageFrom = "vip1";
    line.imageTo = "reg";
    line.timeText = "12:34:56";
    line.whisper = true;
    line.autoReply = true;
    line.totalPrice = 300;
    line.fontName = "宋体";
    line.fontSizePt = 11;
    line.fontColour = 0x00FF8000;
    line.fontStyles = 5;
    line.html = "你好";
    const ChatRequest request = buildChatRequest(kMe, line);
    // 128 is the fixed part; the text alone makes the record longer. ASSERT ends the test here, so
    // the reads below never run on a record of the wrong size.
    ASSERT_EQ(request.record.size(), 128u + 4u);  // two GBK characters
    EXPECT_FALSE(request.cut);
    const RecordReader r(request.record);
    EXPECT_EQ(r.getI32(0), kMessageMagic);
    EXPECT_EQ(r.getI32(4), 19012);
    EXPECT_EQ(r.getI32(8), 1001);
    EXPECT_EQ(r.getI32(12), 77);
    EXPECT_EQ(r.getI32(16), 5555);
    EXPECT_EQ(r.getI32(20), 999);
    EXPECT_EQ(r.getI16(24), 12);
    EXPECT_EQ(r.getI32(26), 42);
    EXPECT_EQ(r.getSs(30, 30), "小红");
    EXPECT_EQ(r.getSs(61, 10), "vip1");
    EXPECT_EQ(r.getSs(72, 10), "reg");
    EXPECT_EQ(r.getSs(83, 8), "12:34:56");
    EXPECT_EQ(r.getU8(92), 1);
    EXPECT_EQ(r.getU8(93), 1);
    EXPECT_EQ(r.getI32(94), 300);
    // Nothing above sets this byte between the price (94 to 97) and the font name (from 99), so it
    // has to be zero.
    EXPECT_EQ(r.getU8(98), 0);
    EXPECT_EQ(r.getSs(99, 15), "宋体");
    EXPECT_EQ(r.getI32(115), 11);
    EXPECT_EQ(r.getU32(119), 0x00FF8000u);
    EXPECT_EQ(r.getU8(123), 5);
    // The length counts wire bytes, not characters: two characters of two GBK bytes give 4, where
    // their UTF-8 form would have 6.
    EXPECT_EQ(r.getI32(124), 4);
    EXPECT_EQ(gbkToUtf8(r.getBytes(128, 4)), "你好");
}

// The sizes straddle the limit: 1000 bytes go whole with cut false, while 1001 and 5000 both end
// as 128 + 1000 = 1128 bytes with cut true. Plain letters take one byte each and hold no mark, so
// nothing pulls the cut below 1000.
TEST(ChatMessages, ThousandBytesGoWholeAndLongerLinesAreCut) {
    for (const std::size_t size : {1000u, 1001u, 5000u}) {
        const std::string text(size, 'a');
        ChatRequestArgs line;
        line.html = text;
        const ChatRequest request = buildChatRequest(kMe, line);
        EXPECT_EQ(request.cut, size > 1000) << size;
        EXPECT_EQ(request.record.size(), 1128u) << size;
        EXPECT_EQ(RecordReader(request.record).getI32(124), 1000);
    }
}

TEST(ChatMessages, CutNeverSplitsADoubleByteCharacter) {
    ChatRequestArgs line;
    std::string chinese = "a";
    // The leading letter puts the characters at odd offsets, so the 1000th byte is the first half
    // of the last one. The cut steps back to 1 + 499 * 2 = 999; without the letter the text would
    // fit exactly and no cut would happen.
    for (int i = 0; i < 500; ++i) chinese += "好";  // 1 + 1000 GBK bytes
    line.html = chinese;
    const ChatRequest request = buildChatRequest(kMe, line);
    EXPECT_TRUE(request.cut);
    EXPECT_EQ(RecordReader(request.record).getI32(124), 999);
}

TEST(ChatMessages, ACutLineEndsBeforeAMarkItWouldSplitAndSaysWhatWentOut) {
    struct Case {
        std::string html;
        // Counted in GBK bytes, yet also used below as the length of a UTF-8 prefix. That works
        // because the kept part of each case is plain ASCII.
        std::size_t kept;
    };
    // After 997 letters the five-byte entity would end at 1002, so the cut falls before it; after
    // 995 it ends exactly at 1000 and stays, and the letter behind it goes. The four-byte line
    // break tag after 997 letters would end at 1001 and is dropped whole; after 995 it ends at
    // 999, which leaves room for one of the two letters.
    const Case cases[] = {
        {std::string(997, 'a') + "&amp;b", 997},
        {std::string(995, 'a') + "&amp;b", 1000},
        {std::string(997, 'a') + "<BR>bb", 997},
        {std::string(995, 'a') + "<BR>bb", 1000},
        {std::string(990, 'a') + "<IMG src=\"x.gif\">", 990},
        {std::string(999, 'a') + "好", 999},
    };
    for (const Case& c : cases) {
        ChatRequestArgs line;
        line.html = c.html;
        const ChatRequest request = buildChatRequest(kMe, line);
        // The message shows just the tail, where the cases differ. A case must have at least 990
        // bytes, or substr throws.
        EXPECT_TRUE(request.cut) << c.html.substr(990);
        EXPECT_EQ(RecordReader(request.record).getI32(124), static_cast<std::int32_t>(c.kept))
            << c.html.substr(990);
        EXPECT_EQ(request.record.size(), 128 + c.kept);
        // The html handed back has to end where the text in the record ends, not where the input
        // did.
        EXPECT_EQ(request.html, c.html.substr(0, c.kept));
    }
    ChatRequestArgs whole;
    whole.html = "整行";
    // With nothing cut the text comes back whole, and in UTF-8, not in the GBK form of the record.
    EXPECT_EQ(buildChatRequest(kMe, whole).html, "整行");
}

TEST(ChatMessages, FunPhraseAndDiceHaveTheirTableLengths) {
    const auto phrase = buildFunPhraseRequest(kMe, UserId{42}, 4001);
    // The size is held against the command table and, below, against a literal, so a change made
    // to table and builder alike still fails.
    ASSERT_EQ(phrase.size(), findCommand(cmd::kFunPhrase)->length);
    ASSERT_EQ(phrase.size(), 84u);
    const RecordReader p(phrase);
    EXPECT_EQ(p.getI32(4), 20022);
    EXPECT_EQ(p.getI32(26), 42);
    EXPECT_EQ(p.getI32(30), 4001);
    // Target and phrase number take offsets 26 to 33. The 50 bytes from there to 84 carry nothing
    // and must not hold leftovers.
    for (std::size_t i = 34; i < phrase.size(); ++i) EXPECT_EQ(phrase[i], 0) << i;

    const auto dice = buildDiceRequest(kMe, "阿明");
    ASSERT_EQ(dice.size(), 63u);
    const RecordReader d(dice);
    EXPECT_EQ(d.getI32(0), kMessageMagic);
    EXPECT_EQ(d.getI32(4), 81041);
    EXPECT_EQ(d.getI32(8), 1001);
    EXPECT_EQ(d.getI32(12), 77);
    EXPECT_EQ(d.getI32(16), 5555);
    // The dice request leaves out the last two identity values: the name starts at 20, where a
    // chat line holds 999, and its 1 + 30 bytes end at 51.
    EXPECT_EQ(d.getSs(20, 30), "阿明");
    for (std::size_t i = 51; i < dice.size(); ++i) EXPECT_EQ(dice[i], 0) << i;
}

// A 9013 or 19014 record; the speaker's id and everything after it move for 19014.
std::vector<std::uint8_t> relay(bool privateRelay, std::int32_t speaker, std::int32_t target,
                                bool whisper, std::string_view text,
                                std::int32_t declaredLength = -2) {
    // The private relay has four more bytes at 82 for the speaker's id, so the speaker's picture
    // starts at 86 and the text at 149, against 82 and 145 in a public relay.
    const std::size_t shift = privateRelay ? 4 : 0;
    const std::string gbk = utf8ToGbk(text);
    std::vector<std::uint8_t> record(145 + shift + gbk.size());
    RecordWriter w(record);
    // Magic and command code stay zero in these records. The relay readers give a line all the
    // same, so it is the caller who must pick the reader that fits the record.
    w.putI32(privateRelay ? 82 : 8, speaker);
    w.putSs(16, 30, "阿<b>明\r\nx");
    w.putI32(47, target);
    w.putSs(51, 30, "小红");
    w.putSs(82 + shift, 10, "vip1");
    w.putSs(93 + shift, 10, "reg");
    w.putSs(104 + shift, 8, "08:00:01");
    w.putU8(113 + shift, whisper ? 1 : 0);
    w.putU8(114 + shift, 1);
    w.putU8(115 + shift, 7);
    w.putSs(116 + shift, 15, "黑体");
    w.putI32(132 + shift, 12);
    w.putI32(136 + shift, 255);
    w.putU8(140 + shift, 3);
    // -2 stands for the true size of the text. It cannot be -1, because the length test passes -1
    // through as a real negative length.
    w.putI32(141 + shift,
             declaredLength == -2 ? static_cast<std::int32_t>(gbk.size()) : declaredLength);
    w.putBytes(145 + shift, {reinterpret_cast<const std::uint8_t*>(gbk.data()), gbk.size()});
    return record;
}

// Names and text are cleaned by different rules. The name loses its angle brackets but keeps the
// letter between them, and it ends at the line break, so the x behind it is gone. The text loses
// the whole tag and the line break itself, and keeps what follows.
TEST(ChatMessages, PublicRelayIsReadAndCleaned) {
    const auto line = readPublicChatRelay(relay(false, 7, 0, false, "<b>你好</b>\r\n世界"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->speakerId, 7);
    EXPECT_EQ(line->speakerName, "阿b明");
    EXPECT_EQ(line->targetName, "小红");
    EXPECT_EQ(line->speakerPicture, "vip1");
    EXPECT_EQ(line->targetPicture, "reg");
    EXPECT_EQ(line->timeText, "08:00:01");
    EXPECT_TRUE(line->autoReply);
    EXPECT_EQ(line->passOn, 7);
    EXPECT_EQ(line->fontName, "黑体");
    EXPECT_EQ(line->fontSizePt, 12);
    EXPECT_EQ(line->fontColour, 255u);
    EXPECT_EQ(line->fontStyles, 3);
    EXPECT_EQ(line->text, "你好世界");
}

// Offset 8 stays zero in this record, so a reader that looked there would give 0 instead of 9.
// Font name and text show that the later fields are read four bytes further on too.
TEST(ChatMessages, PrivateRelayTakesTheSpeakerFromOffset82) {
    const auto line = readPrivateChatRelay(relay(true, 9, 1001, true, "hi"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->speakerId, 9);
    EXPECT_EQ(line->targetId, 1001);
    EXPECT_TRUE(line->whisper);
    EXPECT_EQ(line->fontName, "黑体");
    EXPECT_EQ(line->text, "hi");
}

// A negative length gives no line at all. A length beyond the record falls back to the bytes
// present, and one that is too small wins over them: 2 declared for six letters gives two.
TEST(ChatMessages, BadLengthsNeverReadPastTheRecord) {
    EXPECT_FALSE(readPublicChatRelay(relay(false, 7, 0, false, "abc", -1)));
    const auto longer = readPublicChatRelay(relay(false, 7, 0, false, "abc", 1000000));
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->text, "abc");
    const auto shorter = readPublicChatRelay(relay(false, 7, 0, false, "abcdef", 2));
    EXPECT_EQ(shorter->text, "ab");
    // Ten bytes stop inside the speaker's id at 8. The absent length field counts as zero, not as
    // the negative number that 0xFF bytes would make.
    const std::vector<std::uint8_t> stub(10, 0xFF);
    EXPECT_TRUE(readPublicChatRelay(stub));  // fields that did not arrive read as empty
}

TEST(ChatMessages, TheServerReadsALineAsTheClientBuiltIt) {
    ChatRequestArgs args;
    args.userIdTo = 42;
    args.nickNameTo = "小红";
    args.imageFrom = "vip1";
    args.timeText = "12:34:56";
    args.whisper = true;
    args.fontName = "宋体";
    args.fontSizePt = 11;
    args.fontColour = 0x00FF8000;
    args.fontStyles = 5;
    args.html = "<b>你好</b>";
    // The server's reader gets the very bytes of the client's builder, so this fails when one
    // side's layout changes without the other's.
    const auto line = readChatRequest(buildChatRequest(kMe, args).record);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->speakerId, 1001);  // from the header
    EXPECT_EQ(line->speakerName, "");  // the server fills it from its own records
    EXPECT_EQ(line->targetId, 42);
    EXPECT_EQ(line->targetName, "小红");
    EXPECT_EQ(line->speakerPicture, "vip1");
    EXPECT_EQ(line->timeText, "12:34:56");
    EXPECT_TRUE(line->whisper);
    EXPECT_FALSE(line->autoReply);
    EXPECT_EQ(line->fontName, "宋体");
    EXPECT_EQ(line->fontSizePt, 11);
    EXPECT_EQ(line->fontColour, 0x00FF8000u);
    EXPECT_EQ(line->fontStyles, 5);
    EXPECT_EQ(line->text, "<b>你好</b>");  // markup is the server's to judge, not to strip
}

TEST(ChatMessages, TheServerNeverReadsAChatLinePastItsBytesOrLimit) {
    struct Case {
        std::int32_t declared;
        std::size_t sent;
        std::optional<std::size_t> expected;  // bytes of text read, nothing for no line
    };
    // The text read is the smallest of the declared length, the bytes sent and 1000: 5000 declared
    // with 3000 sent gives 1000. Zero is still a line, with empty text.
    const Case cases[] = {
        {-1, 10, std::nullopt},  // a negative length is no line
        {10, 10, 10},
        {100000, 10, 10},    // a length past the end keeps what arrived
        {5000, 3000, 1000},  // above the limit, the limit
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        // The fill covers the fixed part as well, and header and length are then written over it.
        // The other text fields so claim 'a' = 97 bytes, more than they can hold, and the reader
        // must still give a line.
        std::vector<std::uint8_t> record(chat_request::kText + c.sent, 'a');
        RecordWriter writer(record);
        writeRoomHeader(writer, cmd::kChat, kMe);
        writer.putI32(chat_request::kTextLength, c.declared);
        const auto line = readChatRequest(record);
        // Both optionals must agree before either is dereferenced below.
        ASSERT_EQ(line.has_value(), c.expected.has_value()) << c.declared;
        if (line) {
            EXPECT_EQ(line->text.size(), *c.expected) << c.declared;
        }
    }
    // A record cut inside the fixed part reads its missing fields as empty.
    const std::vector<std::uint8_t> stub(40, 0);
    ASSERT_TRUE(readChatRequest(stub));
    EXPECT_EQ(readChatRequest(stub)->text, "");
}

TEST(ChatMessages, ServerAnswersHaveTheirBytes) {
    const auto refused = buildChatRefused(UserId{42}, ChatRefusalReason::TargetGone);
    ASSERT_EQ(refused.size(), 86u);
    const RecordReader r(refused);
    EXPECT_EQ(r.getI32(0), kMessageMagic);
    EXPECT_EQ(r.getI32(4), 19015);
    EXPECT_EQ(r.getI32(47), 42);
    EXPECT_EQ(r.getI32(82), 3);
    EXPECT_EQ(idValue(readChatRefused(refused).userIdTo), 42);
    EXPECT_EQ(readChatRefused(refused).reason, 3);

    const auto answer = buildFunPhraseAnswer(FunPhraseResult::ReceiverGone, UserId{42});
    ASSERT_EQ(answer.size(), 24u);
    const RecordReader a(answer);
    EXPECT_EQ(a.getI32(4), 20023);
    EXPECT_EQ(a.getI32(16), 2);
    EXPECT_EQ(a.getI32(20), 42);
    EXPECT_EQ(readFunPhraseAnswer(answer).result, 2);
    EXPECT_EQ(idValue(readFunPhraseAnswer(answer).userIdTo), 42);

    // The builder writes the name as given, brackets included; the reader is what drops them. The
    // name's 1 + 30 bytes from 16 end at 47, where the first die follows.
    const auto dice = buildDiceThrown(UserId{7}, "阿<i>明", 3, 6);
    ASSERT_EQ(dice.size(), 55u);
    const RecordReader d(dice);
    EXPECT_EQ(d.getI32(4), 8006);
    EXPECT_EQ(d.getI32(8), 7);
    EXPECT_EQ(d.getSs(16, 30), "阿<i>明");
    EXPECT_EQ(d.getI32(47), 3);
    EXPECT_EQ(d.getI32(51), 6);
    const DiceThrown thrown = readDiceThrown(dice);
    EXPECT_EQ(thrown.nickname, "阿i明");
    EXPECT_EQ(thrown.second, 6);
}

TEST(ChatMessages, FunPhraseDeliveryRoundTripAndOffsets) {
    FunPhraseDelivery delivery;
    delivery.senderId = 7;
    delivery.targetId = 1001;
    delivery.senderName = "阿<明>";
    delivery.targetName = "小红";
    delivery.senderPicture = "vip1";
    delivery.targetPicture = "reg";
    delivery.phraseNo = 4001;
    const auto record = buildFunPhraseDelivery(delivery, "08:00:01");
    // The time at 108 is the last field: one length byte and eight characters end at 117.
    ASSERT_EQ(record.size(), 117u);
    const RecordReader r(record);
    EXPECT_EQ(r.getI32(4), 9084);
    EXPECT_EQ(r.getI32(8), 7);
    EXPECT_EQ(r.getI32(16), 1001);
    EXPECT_EQ(r.getSs(82, 10), "vip1");
    EXPECT_EQ(r.getI32(104), 4001);
    EXPECT_EQ(r.getSs(108, 8), "08:00:01");
    const FunPhraseDelivery read = readFunPhraseDelivery(record);
    EXPECT_EQ(read.senderName, "阿明");
    EXPECT_EQ(read.targetPicture, "reg");
    EXPECT_TRUE(read.isActionWord());
    EXPECT_EQ(readFunPhraseRequest(buildFunPhraseRequest(kMe, UserId{42}, 17)).phraseNo, 17);
}

TEST(ChatMessages, RelaysRoundTripThroughTheirBuilders) {
    RelayedChat line;
    line.speakerId = 7;
    line.speakerName = "阿明";
    line.targetId = 9;
    line.targetName = "小红";
    line.timeText = "08:00:01";
    line.whisper = true;
    line.fontName = "黑体";
    line.text = "你好";
    // A round trip alone would also pass if builder and reader shared a wrong offset; the tests on
    // hand-filled relays rule that out for the readers.
    for (const bool privateRelay : {false, true}) {
        const auto record = privateRelay ? buildPrivateChatRelay(line) : buildPublicChatRelay(line);
        EXPECT_EQ(RecordReader(record).getI32(4), privateRelay ? 19014 : 9013);
        const auto read = privateRelay ? readPrivateChatRelay(record) : readPublicChatRelay(record);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->speakerId, 7);
        EXPECT_EQ(read->targetName, "小红");
        EXPECT_TRUE(read->whisper);
        EXPECT_EQ(read->text, "你好");
    }
}

TEST(ChatMessages, FunPhraseDeliveryUpTo4000IsAPhraseAbove4000AnActionWord) {
    // The two numbers stand on either side of the boundary, so a comparison off by one fails for
    // one of them.
    for (const auto& [no, action] : {std::pair{4000, false}, std::pair{4001, true}}) {
        std::vector<std::uint8_t> record(117);
        RecordWriter w(record);
        w.putI32(8, 7);
        w.putI32(16, 1001);
        w.putSs(20, 30, "阿<明>");
        w.putSs(51, 30, "小红");
        w.putSs(82, 10, "vip1");
        w.putSs(93, 10, "reg");
        w.putI32(104, no);
        const FunPhraseDelivery d = readFunPhraseDelivery(record);
        EXPECT_EQ(d.isActionWord(), action);
        EXPECT_EQ(d.senderId, 7);
        EXPECT_EQ(d.targetId, 1001);
        EXPECT_EQ(d.senderName, "阿明");
        EXPECT_EQ(d.targetPicture, "reg");
    }
}

}  // namespace
}  // namespace kiv
