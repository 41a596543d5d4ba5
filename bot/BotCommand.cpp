/*
 * Turns one typed line into a BotCommand or an error text. parseBotCommand looks up the first word
 * in kGrammar, and readArguments then consumes the remaining words through takeWord and
 * readNumber. The same table supplies the help list and the usage text of a failed command, so
 * both follow from one row. Nothing is kept between calls.
 */
#include "bot/BotCommand.h"

#include <array>
#include <charconv>

#include "bot/BotHelp.h"

namespace kiv::bot {
namespace {

// One row per command. The name is compared exactly, so "Say" does not match "say".
struct Grammar {
    std::string_view name;
    BotVerb verb;
    BotCommandHelp help;
};

// The order of the rows is the order of the help list. A new command needs a row here and a case
// in readArguments; without the case each attempt ends in its usage text.
constexpr std::array kGrammar = {
    Grammar{
        "login", BotVerb::Login, {"login ID PASSWORD", "log in with a number and its password"}},
    Grammar{"guest", BotVerb::Guest, {"guest", "log in as a guest"}},
    Grammar{"enter",
            BotVerb::Enter,
            {"enter ROOM [PASSWORD]", "enter a room, with its password when it has one"}},
    Grammar{"leave", BotVerb::Leave, {"leave ROOM", "leave a room"}},
    Grammar{"say", BotVerb::Say, {"say ROOM TEXT", "say TEXT to everybody in the room"}},
    Grammar{"whisper", BotVerb::Whisper, {"whisper ROOM MEMBER TEXT", "whisper TEXT to a member"}},
    Grammar{"phrase",
            BotVerb::Phrase,
            {"phrase ROOM MEMBER NO", "send fun phrase NO at a member (MEMBER 0: at everybody)"}},
    Grammar{"dice", BotVerb::Dice, {"dice ROOM", "throw the dice"}},
    Grammar{"members", BotVerb::Members, {"members ROOM", "list the members present"}},
    Grammar{"info", BotVerb::Info, {"info ROOM MEMBER", "ask for a member's information"}},
    Grammar{"bookmark", BotVerb::Bookmark, {"bookmark ROOM", "bookmark the room"}},
    Grammar{
        "mic", BotVerb::Mic, {"mic ROOM KIND", "ask for a mic: 1 public, 2-4 private, 0 leave it"}},
    Grammar{"unmic", BotVerb::Unmic, {"unmic ROOM", "leave the mic or the mic queue"}},
    Grammar{"puton",
            BotVerb::PutOn,
            {"puton ROOM MEMBER", "put a member on a public mic (a manager's right)"}},
    Grammar{"forceoff",
            BotVerb::ForceOff,
            {"forceoff ROOM MEMBER", "take a member off his mic (a manager's right)"}},
    Grammar{"publish",
            BotVerb::Publish,
            {"publish ROOM [--video testpattern|FILE] [--audio tone|FILE.wav]",
             "send the test pattern and a tone (or the file) once the mic is granted"}},
    Grammar{"watch",
            BotVerb::Watch,
            {"watch ROOM MEMBER [--audio-out FILE.wav]",
             "decode a public mic holder's stream; its sound into the file"}},
    Grammar{"unwatch", BotVerb::Unwatch, {"unwatch ROOM MEMBER", "stop watching a member"}},
    Grammar{"turns",
            BotVerb::Turns,
            {"turns ROOM [SECONDS]",
             "take turns on the public mic: ask after SECONDS, again after each turn"}},
    Grammar{"rooms", BotVerb::Rooms, {"rooms", "list the open rooms"}},
    Grammar{"quit", BotVerb::Quit, {"quit", "leave every room, log out and stop"}},
};

// Splits off the first word; `rest` keeps what follows its separating spaces.
std::string_view takeWord(std::string_view& rest) {
    // From "  7  hello world" this takes "7" and leaves "hello world". Only the space separates
    // words; a tab is part of a word.
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    // For the last word find returns npos, which min turns into the end of the text.
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    const std::size_t next = rest.find_first_not_of(' ');
    // Spaces after the last word are dropped too, so "dice 7  " leaves rest empty and passes the
    // check for extra words. The npos case must be caught, since remove_prefix may not go past the
    // end.
    rest.remove_prefix(next == std::string_view::npos ? rest.size() : next);
    return word;
}

// Decimal digits only, within int32; at least `minimum`.
std::optional<std::int32_t> readNumber(std::string_view word, std::int32_t minimum) {
    // This test comes first because from_chars would accept a minus sign. Leading zeros pass:
    // "007" is 7.
    if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // A number too large for int32, such as 2147483648, consists of digits only and is caught here
    // by the error code.
    if (error != std::errc() || end != word.data() + word.size() || value < minimum)
        return std::nullopt;
    return value;
}

// A turn of the demo's mic queue lasts a minute or more; an hour's wait is surely a typo.
constexpr std::int32_t kLongestTurnsDelay = 3600;

bool readTurns(BotCommand& command, std::string_view rest) {
    const auto room = readNumber(takeWord(rest), 1);
    command.roomId = room.value_or(0);
    // Without SECONDS the command keeps its default delay. "turns 7 3600" is accepted, while
    // "turns 7 3601" and "turns 7 5 x" are refused.
    if (rest.empty()) return room.has_value();
    const auto delay = readNumber(takeWord(rest), 0);
    command.delaySeconds = delay.value_or(0);
    return room && delay && *delay <= kLongestTurnsDelay && rest.empty();
}

// Fills the command's arguments; false when a word is missing, extra or no number.
bool readArguments(BotCommand& command, std::string_view rest) {
    // The cases share one pattern: words are read in order in separate statements, a bad number is
    // stored as 0, and the returned condition alone decides. The fields therefore mean something
    // only when the result is true. Where rest must be empty at the end, an extra word fails the
    // command.
    switch (command.verb) {
        case BotVerb::Turns:
            return readTurns(command, rest);
        case BotVerb::Guest:
        case BotVerb::Rooms:
        case BotVerb::Quit:
            return rest.empty();
        case BotVerb::Login: {
            const auto id = readNumber(takeWord(rest), 0);
            command.userId = id.value_or(0);
            // The password is a single word; one with a space in it leaves a remainder and is
            // refused.
            command.text = takeWord(rest);
            return id && !command.text.empty() && rest.empty();
        }
        case BotVerb::Enter:
        case BotVerb::Leave:
        case BotVerb::Dice:
        case BotVerb::Members:
        case BotVerb::Bookmark: {
            const auto room = readNumber(takeWord(rest), 1);
            command.roomId = room.value_or(0);
            // The password is optional: a missing one leaves the text empty, which
            // BotClient::enter takes as none given.
            if (command.verb == BotVerb::Enter) command.text = takeWord(rest);
            return room && rest.empty();
        }
        case BotVerb::Say: {
            const auto room = readNumber(takeWord(rest), 1);
            command.roomId = room.value_or(0);
            // The text is the whole remainder, with its inner and trailing spaces, not just one
            // word.
            command.text = rest;
            return room && !rest.empty();
        }
        case BotVerb::Info:
        case BotVerb::PutOn:
        case BotVerb::ForceOff: {
            const auto room = readNumber(takeWord(rest), 1);
            // Members count from 1 here, unlike in whisper and phrase, where 0 passes.
            const auto member = readNumber(takeWord(rest), 1);
            command.roomId = room.value_or(0);
            command.memberId = member.value_or(0);
            return room && member && rest.empty();
        }
        case BotVerb::Mic: {
            const auto room = readNumber(takeWord(rest), 1);
            const auto kind = readNumber(takeWord(rest), 0);
            command.roomId = room.value_or(0);
            command.micKind = kind.value_or(0);
            // BotClient::run narrows the kind to eight bits, so 256 would arrive there as 0, the
            // value for leaving the mic.
            return room && kind && *kind <= 255 && rest.empty();
        }
        case BotVerb::Unmic: {
            const auto room = readNumber(takeWord(rest), 1);
            command.roomId = room.value_or(0);
            return room && rest.empty();
        }
        case BotVerb::Publish: {
            const auto room = readNumber(takeWord(rest), 1);
            command.roomId = room.value_or(0);
            bool video = false;
            bool audio = false;
            // Options come in either order, each at most once, and each with a value. "--audio
            // tone --audio a.wav" fails because the flag is already set, and "--video" alone
            // because its value is empty.
            while (!rest.empty()) {
                const std::string_view option = takeWord(rest);
                const std::string_view value = takeWord(rest);
                if (value.empty()) return false;
                if (option == "--video" && !video) {
                    video = true;
                    // The built-in source leaves the file field untouched. A file name is one
                    // word, so it cannot contain spaces.
                    if (value != "testpattern") command.videoFile = value;
                } else if (option == "--audio" && !audio) {
                    audio = true;
                    if (value != "tone") command.audioFile = value;
                } else {
                    return false;
                }
            }
            return room.has_value();
        }
        case BotVerb::Watch:
        case BotVerb::Unwatch: {
            const auto room = readNumber(takeWord(rest), 1);
            const auto member = readNumber(takeWord(rest), 1);
            command.roomId = room.value_or(0);
            command.memberId = member.value_or(0);
            // Only watch takes the option; after unwatch the same words stay in rest and fail the
            // final check.
            if (command.verb == BotVerb::Watch && !rest.empty()) {
                if (takeWord(rest) != "--audio-out") return false;
                command.audioFile = takeWord(rest);
                if (command.audioFile.empty()) return false;
            }
            return room && member && rest.empty();
        }
        case BotVerb::Whisper:
        case BotVerb::Phrase: {
            const auto room = readNumber(takeWord(rest), 1);
            // For phrase, member 0 means everybody. Whisper accepts 0 here as well and leaves the
            // answer to BotRoom::whisper.
            const auto member = readNumber(takeWord(rest), 0);
            command.roomId = room.value_or(0);
            command.memberId = member.value_or(0);
            if (command.verb == BotVerb::Whisper) {
                command.text = rest;
                return room && member && !rest.empty();
            }
            const auto number = readNumber(takeWord(rest), 1);
            command.phraseNo = number.value_or(0);
            return room && member && number && rest.empty();
        }
    }
    // Reached only by a verb without a case above, as each case returns.
    return false;
}

// Copies the help column into an array of its own at compile time, because a span needs the
// entries side by side and in kGrammar they lie between other fields.
constexpr auto kCommandHelp = [] {
    std::array<BotCommandHelp, kGrammar.size()> help{};
    for (std::size_t i = 0; i < kGrammar.size(); ++i) help[i] = kGrammar[i].help;
    return help;
}();

}  // namespace

std::span<const BotCommandHelp> botCommandHelp() {
    // The span points at a constant that lasts as long as the program, so callers may keep it.
    return kCommandHelp;
}

ParsedCommand parseBotCommand(std::string_view line) {
    std::string_view rest = line;
    // A line of spaces only gives an empty name, which matches no row and ends as "unknown
    // command".
    const std::string_view name = takeWord(rest);
    for (const Grammar& grammar : kGrammar) {
        if (grammar.name != name) continue;
        BotCommand command{.verb = grammar.verb};
        // A known name with wrong arguments answers with its own syntax: "leave" alone gives
        // "usage: leave ROOM".
        if (!readArguments(command, rest))
            return {std::nullopt, "usage: " + std::string(grammar.help.usage)};
        return {std::move(command), {}};
    }
    return {std::nullopt, "unknown command"};
}

}  // namespace kiv::bot
