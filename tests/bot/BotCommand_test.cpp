/*
 * Runs parseBotCommand over two tables of command lines. Each accepted row pairs a line with the
 * command it must give, and the test compares the fields one by one; fields the row does not name
 * keep their defaults, so the parser must leave them alone as well. Each refused row pairs a line
 * with the exact error and expects no command. A new verb needs rows in both tables to be covered.
 */
#include "bot/BotCommand.h"

#include <gtest/gtest.h>

namespace kiv::bot {
namespace {

struct Accepted {
    std::string_view line;
    BotCommand expected;
};

// The empty class just fixes the row type: a fixture has one parameter type, so the two tables
// need a fixture each.
class BotCommandAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(BotCommandAccepts, ReadsTheWordsAndNumbers) {
    const ParsedCommand parsed = parseBotCommand(GetParam().line);
    // ASSERT, not EXPECT, because the command is dereferenced next; on failure the parser's own
    // error is printed.
    ASSERT_TRUE(parsed.command) << parsed.error;
    const BotCommand& got = *parsed.command;
    const BotCommand& want = GetParam().expected;
    EXPECT_EQ(got.verb, want.verb);
    EXPECT_EQ(got.userId, want.userId);
    EXPECT_EQ(got.roomId, want.roomId);
    EXPECT_EQ(got.memberId, want.memberId);
    EXPECT_EQ(got.phraseNo, want.phraseNo);
    // One field serves several verbs: the password for login and enter, the message for say and
    // whisper. A message keeps its spaces, so "hello  there " comes back with both inner spaces
    // and the last one, while the spaces around a password are dropped.
    EXPECT_EQ(got.text, want.text);
    // 9 gets through although 256 and -1 are refused: the parser checks the range of the number
    // and leaves the choice of kinds to the room.
    EXPECT_EQ(got.micKind, want.micKind);
    // Holds the source for publish and the destination for watch. The words tone and testpattern
    // leave the file names at their defaults, so giving them equals giving no option.
    EXPECT_EQ(got.audioFile, want.audioFile);
    EXPECT_EQ(got.videoFile, want.videoFile);
    // Left at its default when turns has no seconds; 3600 is accepted and 3601 refused.
    EXPECT_EQ(got.delaySeconds, want.delaySeconds);
}

// Spaces before the verb and between words do not matter: "  login   7  pw  " reads as login, 7
// and pw. Optional parts appear both present and absent, as with enter 1001 and enter 1003 8888.
// The designated initialisers name just what a line sets and must follow the order in which
// BotCommand declares its fields, as C++ requires.
INSTANTIATE_TEST_SUITE_P(
    Lines, BotCommandAccepts,
    ::testing::Values(
        Accepted{"login 10001 demo1234",
                 {.verb = BotVerb::Login, .userId = 10001, .text = "demo1234"}},
        Accepted{"  login   7  pw  ", {.verb = BotVerb::Login, .userId = 7, .text = "pw"}},
        Accepted{"guest", {.verb = BotVerb::Guest}},
        Accepted{"enter 1001", {.verb = BotVerb::Enter, .roomId = 1001}},
        Accepted{"enter 1003 8888", {.verb = BotVerb::Enter, .roomId = 1003, .text = "8888"}},
        Accepted{"leave 1001", {.verb = BotVerb::Leave, .roomId = 1001}},
        Accepted{"say 1001 hello  there ",
                 {.verb = BotVerb::Say, .roomId = 1001, .text = "hello  there "}},
        Accepted{"say 1001 你好", {.verb = BotVerb::Say, .roomId = 1001, .text = "你好"}},
        Accepted{"whisper 1001 10002 hi you",
                 {.verb = BotVerb::Whisper, .roomId = 1001, .memberId = 10002, .text = "hi you"}},
        Accepted{"phrase 1001 10002 12",
                 {.verb = BotVerb::Phrase, .roomId = 1001, .memberId = 10002, .phraseNo = 12}},
        Accepted{"dice 1002", {.verb = BotVerb::Dice, .roomId = 1002}},
        Accepted{"members 1006", {.verb = BotVerb::Members, .roomId = 1006}},
        Accepted{"info 1006 10002", {.verb = BotVerb::Info, .roomId = 1006, .memberId = 10002}},
        Accepted{"bookmark 1006", {.verb = BotVerb::Bookmark, .roomId = 1006}},
        Accepted{"rooms", {.verb = BotVerb::Rooms}}, Accepted{"quit", {.verb = BotVerb::Quit}},
        Accepted{"mic 1001 1", {.verb = BotVerb::Mic, .roomId = 1001, .micKind = 1}},
        // Kinds the room itself refuses still reach it.
        Accepted{"mic 1001 9", {.verb = BotVerb::Mic, .roomId = 1001, .micKind = 9}},
        Accepted{"unmic 1001", {.verb = BotVerb::Unmic, .roomId = 1001}},
        Accepted{"turns 1001", {.verb = BotVerb::Turns, .roomId = 1001}},
        Accepted{"turns 1001 20", {.verb = BotVerb::Turns, .roomId = 1001, .delaySeconds = 20}},
        Accepted{"turns 1001 3600", {.verb = BotVerb::Turns, .roomId = 1001, .delaySeconds = 3600}},
        Accepted{"puton 1006 10002", {.verb = BotVerb::PutOn, .roomId = 1006, .memberId = 10002}},
        Accepted{"forceoff 1006 10002",
                 {.verb = BotVerb::ForceOff, .roomId = 1006, .memberId = 10002}},
        Accepted{"publish 1001", {.verb = BotVerb::Publish, .roomId = 1001}},
        Accepted{"publish 1001 --audio tone --video testpattern",
                 {.verb = BotVerb::Publish, .roomId = 1001}},
        Accepted{"publish 1001 --audio song.wav",
                 {.verb = BotVerb::Publish, .roomId = 1001, .audioFile = "song.wav"}},
        Accepted{"publish 1001 --video clip.mp4",
                 {.verb = BotVerb::Publish, .roomId = 1001, .videoFile = "clip.mp4"}},
        Accepted{"watch 1001 10001", {.verb = BotVerb::Watch, .roomId = 1001, .memberId = 10001}},
        Accepted{
            "watch 1001 10001 --audio-out out.wav",
            {.verb = BotVerb::Watch, .roomId = 1001, .memberId = 10001, .audioFile = "out.wav"}},
        Accepted{"unwatch 1001 10001",
                 {.verb = BotVerb::Unwatch, .roomId = 1001, .memberId = 10001}}));

struct Refused {
    std::string_view line;
    // The whole text, compared for equality, so a change to a usage line breaks its rows here.
    std::string_view error;
};

class BotCommandRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(BotCommandRefuses, NamesTheUsage) {
    const ParsedCommand parsed = parseBotCommand(GetParam().line);
    EXPECT_FALSE(parsed.command);
    EXPECT_EQ(parsed.error, GetParam().error);
}

// An unknown verb gets one general error, and verbs are case-sensitive, so LOGIN is unknown. A
// known verb with bad arguments gets its own usage line, whether a word is missing, one is left
// over, or a number will not do: abc, -5, 0 for a room, or 99999999999, which is beyond 32 bits.
// Text of nothing but spaces counts as missing, as in "say 1001   ", and an option without a value
// or given twice is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, BotCommandRefuses,
    ::testing::Values(
        Refused{"hello", "unknown command"}, Refused{"LOGIN 1 x", "unknown command"},
        Refused{"login", "usage: login ID PASSWORD"},
        Refused{"login 10001", "usage: login ID PASSWORD"},
        Refused{"login abc pw", "usage: login ID PASSWORD"},
        Refused{"login -5 pw", "usage: login ID PASSWORD"},
        Refused{"login 99999999999 pw", "usage: login ID PASSWORD"},
        Refused{"login 1 two words", "usage: login ID PASSWORD"},
        Refused{"guest now", "usage: guest"}, Refused{"enter", "usage: enter ROOM [PASSWORD]"},
        Refused{"enter 0", "usage: enter ROOM [PASSWORD]"},
        Refused{"enter 1001 a b", "usage: enter ROOM [PASSWORD]"},
        Refused{"leave x", "usage: leave ROOM"}, Refused{"say 1001", "usage: say ROOM TEXT"},
        Refused{"say 1001   ", "usage: say ROOM TEXT"},
        Refused{"whisper 1001 10002", "usage: whisper ROOM MEMBER TEXT"},
        Refused{"whisper 1001 bob hi", "usage: whisper ROOM MEMBER TEXT"},
        Refused{"phrase 1001 10002", "usage: phrase ROOM MEMBER NO"},
        Refused{"phrase 1001 10002 0", "usage: phrase ROOM MEMBER NO"},
        Refused{"phrase 1001 10002 3 4", "usage: phrase ROOM MEMBER NO"},
        Refused{"dice", "usage: dice ROOM"}, Refused{"members", "usage: members ROOM"},
        Refused{"members 1006 all", "usage: members ROOM"},
        Refused{"info 1006", "usage: info ROOM MEMBER"},
        Refused{"info 1006 0", "usage: info ROOM MEMBER"},
        Refused{"info 1006 10002 more", "usage: info ROOM MEMBER"},
        Refused{"bookmark", "usage: bookmark ROOM"}, Refused{"bookmark 0", "usage: bookmark ROOM"},
        Refused{"rooms all", "usage: rooms"}, Refused{"quit now", "usage: quit"},
        Refused{"mic 1001", "usage: mic ROOM KIND"},
        Refused{"mic 1001 256", "usage: mic ROOM KIND"},
        Refused{"mic 1001 -1", "usage: mic ROOM KIND"},
        Refused{"unmic 1001 1", "usage: unmic ROOM"},
        Refused{"turns", "usage: turns ROOM [SECONDS]"},
        Refused{"turns 1001 -5", "usage: turns ROOM [SECONDS]"},
        Refused{"turns 1001 3601", "usage: turns ROOM [SECONDS]"},
        Refused{"turns 1001 5 more", "usage: turns ROOM [SECONDS]"},
        Refused{"puton 1006", "usage: puton ROOM MEMBER"},
        Refused{"puton 1006 0", "usage: puton ROOM MEMBER"},
        Refused{"forceoff 1006 10002 now", "usage: forceoff ROOM MEMBER"},
        Refused{"forceoff 1006 bob", "usage: forceoff ROOM MEMBER"},
        Refused{"publish 1001 --video a.mp4 --video b.mp4",
                "usage: publish ROOM [--video testpattern|FILE] [--audio tone|FILE.wav]"},
        Refused{"publish 1001 --audio",
                "usage: publish ROOM [--video testpattern|FILE] [--audio tone|FILE.wav]"},
        Refused{"publish 1001 --audio a.wav --audio b.wav",
                "usage: publish ROOM [--video testpattern|FILE] [--audio tone|FILE.wav]"},
        Refused{"watch 1001", "usage: watch ROOM MEMBER [--audio-out FILE.wav]"},
        Refused{"watch 1001 10001 --audio-out", "usage: watch ROOM MEMBER [--audio-out FILE.wav]"},
        Refused{"watch 1001 10001 out.wav", "usage: watch ROOM MEMBER [--audio-out FILE.wav]"},
        Refused{"unwatch 1001 10001 --audio-out x.wav", "usage: unwatch ROOM MEMBER"}));

}  // namespace
}  // namespace kiv::bot
