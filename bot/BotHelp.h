#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kiv::bot {

// One input command: its usage line and what it does.
struct BotCommandHelp {
    std::string_view usage;
    std::string_view meaning;
};

// One output event: its name, its fields after "event" in the order they are written, and
// when it comes. Event and field names are lowerCamelCase.
struct BotEventHelp {
    std::string_view name;
    std::string_view fields;  // space-separated
    std::string_view meaning;
};

std::span<const BotCommandHelp> botCommandHelp();
std::span<const BotEventHelp> botEventHelp();

// What `kivbot --help` prints: the options, every command and every event with its fields.
std::string botHelpText();

}  // namespace kiv::bot
