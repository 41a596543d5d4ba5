#include "chat/ChatRelays.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/Gbk.h"
#include "foundation/WireRecord.h"

namespace kiv {
namespace {

// A 9013 or 19014 record; the speaker's id and everything after it move for 19014.
std::vector<std::uint8_t> relay(bool privateRelay, std::int32_t speaker, std::int32_t target,
                                bool whisper, std::string_view text,
                                std::int32_t declaredLength = -2) {
    const std::size_t shift = privateRelay ? 4 : 0;
    const std::string gbk = utf8ToGbk(text);
    std::vector<std::uint8_t> record(145 + shift + gbk.size());
    RecordWriter w(record);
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
    w.putI32(141 + shift,
             declaredLength == -2 ? static_cast<std::int32_t>(gbk.size()) : declaredLength);
    w.putBytes(145 + shift, {reinterpret_cast<const std::uint8_t*>(gbk.data()), gbk.size()});
    return record;
}

TEST(ChatRelays, PublicRelayIsReadAndCleaned) {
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

TEST(ChatRelays, PrivateRelayTakesTheSpeakerFromOffset82) {
    const auto line = readPrivateChatRelay(relay(true, 9, 1001, true, "hi"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->speakerId, 9);
    EXPECT_EQ(line->targetId, 1001);
    EXPECT_TRUE(line->whisper);
    EXPECT_EQ(line->fontName, "黑体");
    EXPECT_EQ(line->text, "hi");
}

TEST(ChatRelays, BadLengthsNeverReadPastTheRecord) {
    EXPECT_FALSE(readPublicChatRelay(relay(false, 7, 0, false, "abc", -1)));
    const auto longer = readPublicChatRelay(relay(false, 7, 0, false, "abc", 1000000));
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->text, "abc");
    const auto shorter = readPublicChatRelay(relay(false, 7, 0, false, "abcdef", 2));
    EXPECT_EQ(shorter->text, "ab");
    const std::vector<std::uint8_t> stub(10, 0xFF);
    EXPECT_TRUE(readPublicChatRelay(stub));  // fields that did not arrive read as empty
}

TEST(ChatRelays, WhereRelayedLinesGo) {
    constexpr std::int32_t me = 1001;
    struct Case {
        bool privateRelay;
        std::int32_t speaker, target;
        bool whisper, blocked, right17;
        RelayPlace place;
    };
    const Case cases[] = {
        {false, 7, 0, false, false, false, RelayPlace::Public},
        {false, 7, me, false, false, false, RelayPlace::Private},
        {false, 7, 8, true, false, true, RelayPlace::Nowhere},
        {false, me, 0, false, false, false, RelayPlace::Nowhere},
        {false, 7, me, false, true, false, RelayPlace::Nowhere},
        {true, 7, 8, true, false, false, RelayPlace::Nowhere},
        {true, 7, 8, true, false, true, RelayPlace::Public},
        {true, 7, me, true, false, false, RelayPlace::Private},
        {true, me, 8, true, false, true, RelayPlace::Nowhere},
    };
    for (const Case& c : cases) {
        const auto record = relay(c.privateRelay, c.speaker, c.target, c.whisper, "x");
        const auto line =
            c.privateRelay ? readPrivateChatRelay(record) : readPublicChatRelay(record);
        ASSERT_TRUE(line);
        const RelayViewer viewer{me, c.blocked, c.right17};
        const RelayPlace place = c.privateRelay ? placePrivateChatRelay(*line, viewer)
                                                : placePublicChatRelay(*line, viewer);
        EXPECT_EQ(place, c.place) << c.privateRelay << " " << c.speaker << " " << c.target;
    }
}

TEST(ChatRelays, RefusalReasons) {
    const auto refusal = [](std::int32_t reason) {
        std::vector<std::uint8_t> record(86);
        RecordWriter w(record);
        w.putI32(47, 42);
        w.putI32(82, reason);
        return readChatRefusal(record);
    };
    EXPECT_EQ(refusal(1)->text, "用户等级小于本房间公聊最低用户等级,请升级会员！");
    EXPECT_EQ(refusal(2)->text, "用户等级小于本房间私聊最低用户等级,请升级会员！");
    EXPECT_EQ(refusal(3)->text, "用户已不在本房间,信息发送失败!");
    EXPECT_TRUE(refusal(3)->removeTarget);
    EXPECT_EQ(refusal(3)->userIdTo, 42);
    EXPECT_FALSE(refusal(1)->removeTarget);
    EXPECT_FALSE(refusal(0));
    EXPECT_FALSE(refusal(4));
}

TEST(ChatRelays, FunPhraseAnswers) {
    const auto answer = [](std::int32_t result) {
        std::vector<std::uint8_t> record(24);
        RecordWriter w(record);
        w.putI32(16, result);
        w.putI32(20, 42);
        return readFunPhraseAnswer(record);
    };
    EXPECT_EQ(answer(1).text, "不能对自己发送趣语");
    EXPECT_EQ(answer(2).text, "接受趣语用户已经退出房间，发送失败");
    EXPECT_FALSE(answer(0).text);
    EXPECT_FALSE(answer(-3).text);
    EXPECT_EQ(answer(0).userIdTo, 42);
}

TEST(ChatRelays, FunPhraseDeliveryUpTo4000IsAPhraseAbove4000AnActionWord) {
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

TEST(ChatRelays, DiceThrowPrefixNamesTheThrowerAsText) {
    std::vector<std::uint8_t> record(55);
    RecordWriter w(record);
    w.putI32(8, 7);
    w.putSs(16, 30, "阿<i>明&");
    w.putI32(47, 3);
    w.putI32(51, 6);
    const DiceThrow t = readDiceThrow(record);
    EXPECT_EQ(
        t.prefix,
        "<FONT STYLE=\"font: 10pt;margin-left:5px\"><b>★系统★:阿i明&amp;(7)掷出骰子</b></FONT>");
    EXPECT_EQ(t.first, 3);
    EXPECT_EQ(t.second, 6);
}

}  // namespace
}  // namespace kiv
