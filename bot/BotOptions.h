#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv::bot {

struct HallOverride {
    std::string host;
    std::optional<std::uint16_t> port;  // PortHall of Config.ini when absent
};

struct BotOptions {
    std::optional<std::filesystem::path> home;  // the executable's folder when absent
    std::optional<HallOverride> hall;
    bool help = false;
};

// Parses the command line after the program name. Throws std::invalid_argument with a text
// for the user when an option is unknown, lacks its value, or a port is not 1..65535.
BotOptions parseBotOptions(std::span<const std::string_view> args);

inline constexpr std::string_view kBotUsage =
    "usage: kivbot [--home DIR] [--hall HOST[:PORT]]\n"
    "  --home DIR         program folder with Config.ini, Deploy.ini and kivoo_C.key\n"
    "  --hall HOST[:PORT] use this hall server instead of the key library's list\n"
    "  --help             list the commands and the events\n"
    "Reads one command per line on standard input and writes one JSON object per line.\n";

}  // namespace kiv::bot
