/*
 * Lets a DemoChatter talk in virtual time and records what it does. The chatter reaches the rooms
 * only through the four callbacks from actions(), which here append to entered_ and turns_ with
 * the loop's current tick. Tests call start with rooms and members, advance the loop, and then
 * examine the recorded turns for timing, speakers, kinds and targets. A last test compares the
 * phrase numbers the chatter may send with the client's phrase library.
 */
#include "server/DemoChatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/ManualEventLoop.h"
#include "plugins/kivLanguageRes/PhraseData.h"

namespace kiv {
namespace {

enum class Kind { Line, Dice, Phrase };

// One recorded callback. The fields after `at` have defaults, because a line has only a text, a
// dice throw neither, and a phrase a target and a number.
struct Turn {
    Kind kind;
    std::int32_t roomId;
    std::int32_t userId;
    Tick at;
    std::string text = {};
    std::int32_t targetId = 0;
    std::int32_t phraseNo = 0;
};

// Fun phrases and action words are two tables, but the chatter names both by number in the same
// way.
bool phraseKnown(std::int32_t no) {
    return std::ranges::any_of(phrases::kFunPhrases, [no](const auto& p) { return p.no == no; }) ||
           std::ranges::any_of(phrases::kActionWords, [no](const auto& a) { return a.no == no; });
}

class DemoChatterTest : public ::testing::Test {
protected:
    // The id that the enter callback turns away, standing for a member who could not get into the
    // room.
    static constexpr std::int32_t kRefused = 99;
    static constexpr std::uint32_t kTwoHoursMs = 2 * 60 * 60 * 1000;
    const std::vector<std::string> lines_{"第一句", "第二句"};
    ManualEventLoop loop_;
    std::vector<std::pair<std::int32_t, std::int32_t>> entered_;
    std::vector<Turn> turns_;
    // Must stay the last member: its initializer uses loop_ and lines_, and its callbacks write to
    // entered_ and turns_, so all of these have to be constructed before it and destroyed after
    // it.
    DemoChatter chatter_{loop_, actions(), lines_, 7};

    DemoChatter::Actions actions() {
        return {
            .enter =
                [this](std::int32_t roomId, const MemberRecord& member) {
                    // Recorded before the answer is given, so entered_ lists attempts, including
                    // those that are refused.
                    entered_.emplace_back(roomId, member.userId);
                    return member.userId != kRefused;
                },
            .say =
                [this](std::int32_t roomId, std::int32_t userId, std::string_view text) {
                    // The text is copied, since a view need not outlive the callback while the
                    // record is read after the run.
                    turns_.push_back({Kind::Line, roomId, userId, loop_.tick(), std::string(text)});
                },
            .dice =
                [this](std::int32_t roomId, std::int32_t userId) {
                    turns_.push_back({Kind::Dice, roomId, userId, loop_.tick()});
                },
            .phrase =
                [this](std::int32_t roomId, std::int32_t userId, std::int32_t targetId,
                       std::int32_t phraseNo) {
                    turns_.push_back(
                        {Kind::Phrase, roomId, userId, loop_.tick(), {}, targetId, phraseNo});
                },
        };
    }

    static MemberRecord member(std::int32_t id) {
        MemberRecord record;
        record.userId = id;
        return record;
    }

    // Keeps the order in which the turns happened, which the pause check relies on when it
    // subtracts neighbouring ticks.
    std::vector<Turn> turnsIn(std::int32_t roomId) const {
        std::vector<Turn> kept;
        std::ranges::copy_if(turns_, std::back_inserter(kept),
                             [roomId](const Turn& turn) { return turn.roomId == roomId; });
        return kept;
    }
};

TEST_F(DemoChatterTest, EveryMemberSitsInEveryRoom) {
    const std::int32_t rooms[] = {1001, 1002};
    const MemberRecord members[] = {member(10003), member(10004)};
    chatter_.start(rooms, members);
    // Rooms form the outer order and members the inner one. Entering happens within start itself,
    // before the loop moves, and brings no turn with it.
    EXPECT_EQ(entered_, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                            {1001, 10003}, {1001, 10004}, {1002, 10003}, {1002, 10004}}));
    EXPECT_TRUE(turns_.empty());
}

TEST_F(DemoChatterTest, EachRoomHasATurnEveryTwentyToFortySeconds) {
    const std::int32_t rooms[] = {1001, 1002};
    const MemberRecord members[] = {member(10003), member(10004), member(kRefused)};
    chatter_.start(rooms, members);
    // One millisecond short of the shortest pause, so not even the earliest possible turn is due.
    loop_.advance(DemoChatter::kShortestPauseMs - 1);
    EXPECT_TRUE(turns_.empty());
    loop_.advance(10 * 60 * 1000);
    for (const std::int32_t room : rooms) {
        // Starts from tick 0, when start was called, so the first pause is held to the same limits
        // as the later ones.
        Tick previous = 0;
        const std::vector<Turn> turns = turnsIn(room);
        for (const Turn& turn : turns) {
            // A member who was refused entry must not speak, although he was on the list given to
            // start.
            EXPECT_NE(turn.userId, kRefused);
            EXPECT_GE(turn.at - previous, DemoChatter::kShortestPauseMs);
            EXPECT_LE(turn.at - previous, DemoChatter::kLongestPauseMs);
            previous = turn.at;
        }
        EXPECT_GE(turns.size(), 15U);  // ten minutes at most 40 s apart
    }
}

TEST_F(DemoChatterTest, TurnsMixLinesDiceAndKnownPhrasesToAnotherMember) {
    const std::int32_t rooms[] = {1001};
    const MemberRecord members[] = {member(10003), member(10004)};
    chatter_.start(rooms, members);
    loop_.advance(kTwoHoursMs);  // at least 180 turns: every kind comes up
    // Indexed by the value of Kind, so its size must match the number of kinds.
    int counts[3] = {};
    for (const Turn& turn : turns_) {
        ++counts[static_cast<int>(turn.kind)];
        if (turn.kind == Kind::Line) {
            EXPECT_NE(std::ranges::find(lines_, turn.text), lines_.end()) << turn.text;
        }
        if (turn.kind != Kind::Phrase) continue;
        EXPECT_TRUE(phraseKnown(turn.phraseNo)) << turn.phraseNo;
        EXPECT_NE(turn.targetId, turn.userId);
        EXPECT_TRUE(turn.targetId == 10003 || turn.targetId == 10004) << turn.targetId;
    }
    // Spoken lines must outnumber both other kinds taken singly, yet dice and phrases must each
    // turn up at least once.
    EXPECT_GT(counts[static_cast<int>(Kind::Line)], counts[static_cast<int>(Kind::Dice)]);
    EXPECT_GT(counts[static_cast<int>(Kind::Line)], counts[static_cast<int>(Kind::Phrase)]);
    EXPECT_GT(counts[static_cast<int>(Kind::Dice)], 0);
    EXPECT_GT(counts[static_cast<int>(Kind::Phrase)], 0);
}

TEST_F(DemoChatterTest, ALoneMemberSendsHisPhrasesToEverybody) {
    const std::int32_t rooms[] = {1001};
    const MemberRecord members[] = {member(10003)};
    chatter_.start(rooms, members);
    loop_.advance(kTwoHoursMs);
    const auto phrase = std::ranges::find(turns_, Kind::Phrase, &Turn::kind);
    // Stops the test if no phrase came up, since the next check dereferences the iterator.
    ASSERT_NE(phrase, turns_.end());
    // Target 0 addresses everybody; with one member in the room there is nobody else to pick.
    EXPECT_EQ(phrase->targetId, 0);
}

TEST_F(DemoChatterTest, ARoomWhereNobodyCouldSitStaysQuiet) {
    const std::int32_t rooms[] = {1001};
    const MemberRecord members[] = {member(kRefused)};
    chatter_.start(rooms, members);
    // At 40 s or less between turns, ten minutes would show at least fifteen if the room were
    // wrongly kept going.
    loop_.advance(10 * 60 * 1000);
    EXPECT_TRUE(turns_.empty());
}

TEST_F(DemoChatterTest, NeedsLinesToSay) {
    // With no lines to choose from, the constructor refuses at once instead of failing later at a
    // turn.
    EXPECT_THROW(DemoChatter(loop_, actions(), {}, 1), std::invalid_argument);
}

// The server names phrases by number only; the numbers it may send are those of the library
// that ships with the client, no more and no fewer.
TEST(DemoChatterPhrases, RangesCoverExactlyThePhraseLibrary) {
    std::vector<std::int32_t> ranged;
    // A range holds `count` consecutive numbers from `first`: first 5 and count 3 would give 5, 6
    // and 7.
    for (const auto& range : DemoChatter::kPhraseRanges)
        for (std::int32_t no = range.first; no < range.first + range.count; ++no)
            ranged.push_back(no);
    std::vector<std::int32_t> library;
    for (const auto& phrase : phrases::kFunPhrases) library.push_back(phrase.no);
    for (const auto& action : phrases::kActionWords) library.push_back(action.no);
    // Only the library side is sorted. The ranges must therefore be listed in ascending order
    // without overlap, and a gap, an extra number or a repeated one makes the two lists differ.
    std::ranges::sort(library);
    EXPECT_EQ(ranged, library);
}

}  // namespace
}  // namespace kiv
