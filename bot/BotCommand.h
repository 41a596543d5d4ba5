#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiv::bot {

enum class BotVerb : std::uint8_t {
    Login,
    Guest,
    Enter,
    Leave,
    Say,
    Whisper,
    Phrase,
    Dice,
    Members,
    Info,
    Bookmark,
    Rooms,
    Mic,
    Unmic,
    PutOn,
    ForceOff,
    Publish,
    Watch,
    Unwatch,
    Turns,
    Quit
};

// One line of the bot's input, its words checked and its numbers read.
struct BotCommand {
    BotVerb verb = BotVerb::Quit;
    std::int32_t userId = 0;  // login
    std::int32_t roomId = 0;
    std::int32_t memberId = 0;  // whisper, phrase, info, mic operations
    std::int32_t phraseNo = 0;
    std::string text = {};  // login and room password, chat text
    std::int32_t micKind = 0;
    std::string audioFile = {};  // publish --audio (empty: a tone), watch --audio-out
    std::string videoFile = {};  // publish --video (empty: the test pattern)
    // turns: the seconds before the first request
    std::int32_t delaySeconds = 0;
};

struct ParsedCommand {
    std::optional<BotCommand> command;
    std::string error;  // why there is no command
};

// Words are separated by spaces; a chat text is the rest of the line, spaces kept.
ParsedCommand parseBotCommand(std::string_view line);

}  // namespace kiv::bot
