/*
 * Pins down how the bot's command line becomes options: which texts are accepted, what stays
 * unset, and which lists throw std::invalid_argument.
 */
#include "bot/BotOptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv::bot {
namespace {

BotOptions parse(std::vector<std::string_view> args) {
    return parseBotOptions(args);
}

TEST(BotOptions, ReadsHomeAndHallWithOrWithoutPort) {
    const BotOptions options = parse({"--home", "/opt/kiv", "--hall", "hall.example:23999"});
    EXPECT_EQ(options.home, std::filesystem::path("/opt/kiv"));
    ASSERT_TRUE(options.hall);
    EXPECT_EQ(options.hall->host, "hall.example");
    EXPECT_EQ(options.hall->port, 23999);

    const BotOptions bare = parse({"--hall", "127.0.0.1"});
    EXPECT_FALSE(bare.home);
    EXPECT_EQ(bare.hall->port, std::nullopt);
}

TEST(BotOptions, RefusesWhatItCannotUse) {
    // Each list breaks one rule: an unknown option, a missing value, an empty hall, port 0, port
    // 65536 (one above the 16-bit maximum) and a number with trailing text.
    const std::vector<std::vector<std::string_view>> bad{{"--hme", "x"},        {"--home"},
                                                         {"--hall", ""},        {"--hall", "h:0"},
                                                         {"--hall", "h:65536"}, {"--hall", "h:2x"}};
    for (const auto& args : bad) EXPECT_THROW(parse(args), std::invalid_argument) << args[0];
}

}  // namespace
}  // namespace kiv::bot
