/*
 * Turns the command-line words into BotOptions in one pass and throws at the first word it cannot
 * use. When an option is repeated, the last value counts.
 */
#include "bot/BotOptions.h"

#include <charconv>
#include <stdexcept>

namespace kiv::bot {
namespace {

std::uint16_t parsePort(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first non-digit, so the end check refuses "80x"; the wider type lets
    // 70000 be refused before the cast could cut it to 16 bits.
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
        throw std::invalid_argument("kivbot: not a port: " + std::string(text));
    }
    return static_cast<std::uint16_t>(value);
}

HallOverride parseHall(std::string_view text) {
    // Split at the last colon: "hall:9000" gives hall and 9000, while "hall:" throws because its
    // port is empty.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return {std::string(text), std::nullopt};
    return {std::string(text.substr(0, colon)), parsePort(text.substr(colon + 1))};
}

}  // namespace

BotOptions parseBotOptions(std::span<const std::string_view> args) {
    BotOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view option = args[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option != "--home" && option != "--hall") {
            throw std::invalid_argument("kivbot: unknown option " + std::string(option));
        }
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            throw std::invalid_argument("kivbot: " + std::string(option) + " needs a value");
        }
        // Moves the index on, so the value is not read as an option.
        const std::string_view value = args[++i];
        if (option == "--home") {
            options.home = std::filesystem::path(value);
        } else {
            options.hall = parseHall(value);
        }
    }
    return options;
}

}  // namespace kiv::bot
