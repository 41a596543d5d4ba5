#include "server/DemoChatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/ManualEventLoop.h"
#include "server/texts.h"

namespace kiv {
namespace {

struct Said {
    std::int32_t roomId;
    std::int32_t userId;
    std::string text;
    Tick at;
};

class DemoChatterTest : public ::testing::Test {
protected:
    static constexpr std::int32_t kRefused = 99;
    ManualEventLoop loop_;
    std::vector<std::pair<std::int32_t, std::int32_t>> entered_;
    std::vector<Said> said_;
    DemoChatter chatter_{loop_,
                         [this](std::int32_t roomId, const MemberRecord& member) {
                             entered_.emplace_back(roomId, member.userId);
                             return member.userId != kRefused;
                         },
                         [this](std::int32_t roomId, std::int32_t userId, std::string_view text) {
                             said_.push_back({roomId, userId, std::string(text), loop_.tick()});
                         },
                         7};

    static MemberRecord member(std::int32_t id) {
        MemberRecord record;
        record.userId = id;
        return record;
    }
};

TEST_F(DemoChatterTest, EveryMemberSitsInEveryRoom) {
    const std::int32_t rooms[] = {1001, 1002};
    const MemberRecord members[] = {member(10003), member(10004)};
    chatter_.start(rooms, members);
    EXPECT_EQ(entered_, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                            {1001, 10003}, {1001, 10004}, {1002, 10003}, {1002, 10004}}));
    EXPECT_TRUE(said_.empty());
}

TEST_F(DemoChatterTest, EachRoomHearsAKnownLineEveryTwentyToFortySeconds) {
    const std::int32_t rooms[] = {1001, 1002};
    const MemberRecord members[] = {member(10003), member(kRefused)};
    chatter_.start(rooms, members);
    loop_.advance(DemoChatter::kShortestPauseMs - 1);
    EXPECT_TRUE(said_.empty());
    loop_.advance(10 * 60 * 1000);
    for (const std::int32_t room : rooms) {
        Tick previous = 0;
        int lines = 0;
        for (const Said& said : said_) {
            if (said.roomId != room) continue;
            ++lines;
            EXPECT_EQ(said.userId, 10003);  // the refused member never speaks
            EXPECT_NE(std::ranges::find(kDemoChatLines, said.text), kDemoChatLines.end());
            EXPECT_GE(said.at - previous, DemoChatter::kShortestPauseMs);
            EXPECT_LE(said.at - previous, DemoChatter::kLongestPauseMs);
            previous = said.at;
        }
        EXPECT_GE(lines, 15);  // ten minutes at most 40 s apart
    }
}

TEST_F(DemoChatterTest, ARoomWhereNobodyCouldSitStaysQuiet) {
    const std::int32_t rooms[] = {1001};
    const MemberRecord members[] = {member(kRefused)};
    chatter_.start(rooms, members);
    loop_.advance(10 * 60 * 1000);
    EXPECT_TRUE(said_.empty());
}

}  // namespace
}  // namespace kiv
