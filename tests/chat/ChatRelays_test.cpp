/*
 * Checks where a relayed chat line is shown and which text answers a refused chat line, a fun
 * phrase or a dice throw. Placement depends on the line's speaker, target and whisper flag
 * together with the viewer's id, block and right. The describing functions give no value for codes
 * they have no text for, so callers must test the result.
 */
#include "chat/ChatRelays.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/Gbk.h"
#include "foundation/WireRecord.h"

namespace kiv {
namespace {

TEST(ChatRelays, WhereRelayedLinesGo) {
    constexpr std::int32_t me = 1001;
    struct Case {
        bool privateRelay;
        std::int32_t speaker, target;
        bool whisper, blocked, right17;
        RelayPlace place;
    };
    // The viewer's own lines go nowhere in either relay, and a block drops even a line addressed
    // to the viewer. A private line between two others is shown, in the public place, only with
    // right17; on the public relay that right does not help with a whisper.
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
        RelayedChat line;
        line.speakerId = c.speaker;
        line.targetId = c.target;
        line.whisper = c.whisper;
        const RelayViewer viewer{me, c.blocked, c.right17};
        const RelayPlace place = c.privateRelay ? placePrivateChatRelay(line, viewer)
                                                : placePublicChatRelay(line, viewer);
        EXPECT_EQ(place, c.place) << c.privateRelay << " " << c.speaker << " " << c.target;
    }
}

TEST(ChatRelays, RefusalReasons) {
    const auto refusal = [](std::int32_t reason) {
        return describeChatRefusal({UserId{42}, reason});
    };
    EXPECT_EQ(refusal(1)->text, "用户等级小于本房间公聊最低用户等级,请升级会员！");
    EXPECT_EQ(refusal(2)->text, "用户等级小于本房间私聊最低用户等级,请升级会员！");
    EXPECT_EQ(refusal(3)->text, "用户已不在本房间,信息发送失败!");
    // Reason 3 means the target has left the room, so the answer also asks for its removal and
    // carries its id.
    EXPECT_TRUE(refusal(3)->removeTarget);
    EXPECT_EQ(refusal(3)->userIdTo, 42);
    EXPECT_FALSE(refusal(1)->removeTarget);
    EXPECT_FALSE(refusal(0));
    EXPECT_FALSE(refusal(4));
}

TEST(ChatRelays, FunPhraseAnswers) {
    EXPECT_EQ(describeFunPhraseResult(1), "不能对自己发送趣语");
    EXPECT_EQ(describeFunPhraseResult(2), "接受趣语用户已经退出房间，发送失败");
    EXPECT_FALSE(describeFunPhraseResult(0));
    EXPECT_FALSE(describeFunPhraseResult(-3));
}

TEST(ChatRelays, DiceThrowPrefixNamesTheThrowerAsText) {
    // The throw passes through the record builder and reader first. In the nickname the angle
    // brackets are dropped while & is escaped, so "阿<i>明&" becomes "阿i明&amp;".
    const DiceThrow t =
        describeDiceThrow(readDiceThrown(buildDiceThrown(UserId{7}, "阿<i>明&", 3, 6)));
    EXPECT_EQ(
        t.prefix,
        "<FONT STYLE=\"font: 10pt;margin-left:5px\"><b>★系统★:阿i明&amp;(7)掷出骰子</b></FONT>");
    EXPECT_EQ(t.first, 3);
    EXPECT_EQ(t.second, 6);
}

}  // namespace
}  // namespace kiv
