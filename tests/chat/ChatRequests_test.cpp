/*
 * Pins the byte layout of the chat, fun phrase and dice requests. Each builder combines the
 * sender's SessionIdentity with its own arguments into one record, which the tests read back at
 * fixed offsets. Chat text has a variable length and a limit of 1000 GBK bytes, with `cut` telling
 * whether some was lost; the other two records have fixed lengths.
 */
#include "chat/ChatRequests.h"

#include <gtest/gtest.h>

#include "foundation/Gbk.h"
#include "foundation/WireRecord.h"
#include "transport/Commands.h"

namespace kiv {
namespace {

// The five values differ from one another, so two swapped identity fields would show up at their
// offsets.
const SessionIdentity kMe{1001, 77, 5555, 999, 12};

TEST(ChatRequests, ChatLineFieldsSitAtTheirOffsets) {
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
    // The fixed part is 128 bytes and the text follows it. The length stored at offset 124 counts
    // GBK bytes, so two characters give 4 and not the 6 of UTF-8.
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
    // A text field takes one byte more than its capacity: 30 characters at offset 30 put the next
    // field at 61.
    EXPECT_EQ(r.getSs(30, 30), "小红");
    EXPECT_EQ(r.getSs(61, 10), "vip1");
    EXPECT_EQ(r.getSs(72, 10), "reg");
    EXPECT_EQ(r.getSs(83, 8), "12:34:56");
    EXPECT_EQ(r.getU8(92), 1);
    EXPECT_EQ(r.getU8(93), 1);
    EXPECT_EQ(r.getI32(94), 300);
    EXPECT_EQ(r.getU8(98), 0);
    EXPECT_EQ(r.getSs(99, 15), "宋体");
    EXPECT_EQ(r.getI32(115), 11);
    EXPECT_EQ(r.getU32(119), 0x00FF8000u);
    EXPECT_EQ(r.getU8(123), 5);
    EXPECT_EQ(r.getI32(124), 4);
    EXPECT_EQ(gbkToUtf8(r.getBytes(128, 4)), "你好");
}

TEST(ChatRequests, ThousandBytesGoWholeAndLongerLinesAreCut) {
    // 1000 is the last size that goes whole. From there on the record stays at 128 + 1000 = 1128
    // bytes.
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

TEST(ChatRequests, CutNeverSplitsADoubleByteCharacter) {
    ChatRequestArgs line;
    std::string chinese = "a";
    // The leading single byte makes the limit fall inside the last character. Cutting at 1000
    // would leave half of it, so 1 + 499 * 2 = 999 bytes remain.
    for (int i = 0; i < 500; ++i) chinese += "好";  // 1 + 1000 GBK bytes
    line.html = chinese;
    const ChatRequest request = buildChatRequest(kMe, line);
    EXPECT_TRUE(request.cut);
    EXPECT_EQ(RecordReader(request.record).getI32(124), 999);
}

TEST(ChatRequests, FunPhraseAndDiceHaveTheirTableLengths) {
    const auto phrase = buildFunPhraseRequest(kMe, 42, 4001);
    // The record must match the length in the command table, so the bytes unused after offset 34
    // are filled with zeros.
    ASSERT_EQ(phrase.size(), findCommand(cmd::kFunPhrase)->length);
    ASSERT_EQ(phrase.size(), 84u);
    const RecordReader p(phrase);
    EXPECT_EQ(p.getI32(4), 20022);
    EXPECT_EQ(p.getI32(26), 42);
    EXPECT_EQ(p.getI32(30), 4001);
    for (std::size_t i = 34; i < phrase.size(); ++i) EXPECT_EQ(phrase[i], 0) << i;

    const auto dice = buildDiceRequest(kMe, "阿明");
    ASSERT_EQ(dice.size(), 63u);
    const RecordReader d(dice);
    EXPECT_EQ(d.getI32(0), kMessageMagic);
    EXPECT_EQ(d.getI32(4), 81041);
    EXPECT_EQ(d.getI32(8), 1001);
    EXPECT_EQ(d.getI32(12), 77);
    EXPECT_EQ(d.getI32(16), 5555);
    // The dice record carries only three identity values, so the name starts at 20. With its extra
    // byte it ends at 50, and zeros fill the rest from 51.
    EXPECT_EQ(d.getSs(20, 30), "阿明");
    for (std::size_t i = 51; i < dice.size(); ++i) EXPECT_EQ(dice[i], 0) << i;
}

}  // namespace
}  // namespace kiv
