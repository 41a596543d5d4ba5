/*
 * Checks which room records may be dropped when the inbound queue is full, first code by code and
 * then through a SheddingQueue of the room's own size. In the second test each pushed record
 * carries a number at offset 8, and push hands back the record it shed, if any. The numbers show
 * that chat lines go oldest first, and draining the queue afterwards shows what stayed and in
 * which order.
 */
#include "room/RoomBacklog.h"

#include <gtest/gtest.h>

#include "RoomFakes.h"
#include "foundation/SheddingQueue.h"

namespace kiv {
namespace {

using test::Bytes;
using test::message;

TEST(RoomBacklog, OnlyDisplayOnlyLinesMayBeShed) {
    const struct {
        std::int32_t code;
        bool mayShed;
    } cases[] = {
        {cmd::kPublicChatLine, true},      {cmd::kPrivateChatLine, true},
        {cmd::kFunPhraseDelivered, true},  {cmd::kDiceThrown, true},
        {cmd::kGiftBroadcast, true},       {cmd::kGameWin, true},
        {cmd::kLoudspeakerMessage, false}, {cmd::kSystemAnnouncement, false},
        {cmd::kGiftGiven, false},          {cmd::kChatRefused, false},
        {cmd::kMemberEntered, false},      {cmd::kMemberEnteredNotice, false},
        {cmd::kMemberLeft, false},         {cmd::kMemberList, false},
        {cmd::kMemberKicked, false},       {cmd::kMicStateList, false},
        {cmd::kMemberTookMic, false},      {cmd::kCoinBalance, false},
        {cmd::kAccountFigures, false},     {cmd::kKeepAliveAnswer, false},
        {cmd::kJoinAnswer, false},         {cmd::kForcedExit, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mayShedRoomRecord(message(c.code, 40)), c.mayShed) << c.code;
}

// A room far behind: chat lines with an entry, a leave and a coin balance among them. What
// the room's bound keeps is every entry, leave and balance, and the newest chat lines.
TEST(RoomBacklog, TheBoundShedsTheOldestChatLinesAndKeepsEverythingElse) {
    SheddingQueue<Bytes> queue(kRoomInboundLimit);
    // Three times the limit is sure to overflow, while the records that must stay still fit. With
    // a limit of 1000, for example, 3000 chat lines bring 900 others, which leaves room for the
    // newest 100 lines, and 2900 are shed.
    const std::size_t chatLines = 3 * kRoomInboundLimit;
    std::size_t shed = 0;
    std::size_t kept = 0;
    const auto push = [&](std::int32_t code, std::size_t number) {
        Bytes record = message(code, 40);
        test::Fill(record).putI32(8, static_cast<std::int32_t>(number));
        if (const auto gone = queue.push(record, mayShedRoomRecord(record))) {
            ASSERT_EQ(recordCommand(*gone), cmd::kPublicChatLine);
            // Chat lines are numbered from 0 in push order, so the count shed so far is also the
            // number that the next one shed must have.
            EXPECT_EQ(RecordReader(*gone).getI32(8), static_cast<std::int32_t>(shed));
            ++shed;
        }
    };
    for (std::size_t i = 0; i < chatLines; ++i) {
        push(cmd::kPublicChatLine, i);
        if (i % 10 != 0) continue;
        for (const std::int32_t code : {cmd::kMemberEntered, cmd::kMemberLeft, cmd::kCoinBalance}) {
            push(code, i);
            ++kept;
        }
    }
    EXPECT_EQ(queue.size(), kRoomInboundLimit);
    EXPECT_EQ(shed, chatLines + kept - kRoomInboundLimit);

    std::size_t keptSeen = 0;
    std::int32_t nextChat = static_cast<std::int32_t>(shed);
    while (const auto record = queue.pop()) {
        const std::int32_t number = RecordReader(*record).getI32(8);
        if (recordCommand(*record) == cmd::kPublicChatLine) {
            EXPECT_EQ(number, nextChat++);
        } else {
            ++keptSeen;
        }
    }
    EXPECT_EQ(keptSeen, kept);
    EXPECT_EQ(nextChat, static_cast<std::int32_t>(chatLines));
}

}  // namespace
}  // namespace kiv
