/*
 * Checks how the server's options are put together from built-in defaults, a kivserver.ini in the
 * home folder and the command line, in rising order of precedence. Each test makes a temporary
 * home and names it with --home, so that a settings file elsewhere on the machine plays no part. A
 * parse gives either options or an error text: tests of accepted input read the options, and tests
 * of refused input expect none, with a reason in their place.
 */
#include "server/ServerOptions.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/IniFile.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

// Takes a vector so that a test can write its arguments as a braced list. The elements are views,
// so the strings behind them must live until the call returns.
ServerOptionsResult parse(std::vector<std::string_view> args) {
    return parseServerOptions(args);
}

TEST(ServerOptions, DefaultsWithoutSettingsOrOptions) {
    TempFolder home;
    // Kept in a named string because the arguments only point into it; the text of a temporary
    // would be gone before a later statement used it.
    const std::string folder = home.path().string();
    const auto result = parse({"--home", folder});
    ASSERT_TRUE(result.options) << result.error;
    const ServerOptions& o = *result.options;
    EXPECT_EQ(o.bind, "127.0.0.1");
    EXPECT_EQ(o.hallPort, 23456);
    EXPECT_EQ(o.roomPorts, (std::array<std::uint16_t, 3>{20011, 20022, 20033}));
    EXPECT_FALSE(o.demo);
    // Without --db the database file lies in the home folder.
    EXPECT_EQ(o.databasePath(), home.path() / "kivserver.db");
}

TEST(ServerOptions, TheCommandLineOverridesTheSettingsFile) {
    TempFolder home;
    IniFile ini = IniFile::load(home.path() / "kivserver.ini");
    ini.writeString("Server", "hall-port", "30000");
    ini.writeString("Server", "http-port", "30080");
    ini.writeString("Server", "room-ports", "1,2,3");
    ini.writeString("Server", "demo", "1");
    // Parsing reads the file from disk, so the keys must be written out first.
    ini.save();
    const std::string folder = home.path().string();
    // Only the hall port is given in both places, and 31000 wins over the file's 30000; the HTTP
    // port, room ports and demo flag still come from the file. --home stands after --hall-port
    // here, so the file is found late on the line and yet must not overwrite an option given
    // before it.
    const auto result =
        parse({"--hall-port", "31000", "--home", folder, "--db", "/tmp/x.db", "--bind", "0.0.0.0"});
    ASSERT_TRUE(result.options) << result.error;
    const ServerOptions& o = *result.options;
    EXPECT_EQ(o.hallPort, 31000);
    EXPECT_EQ(o.httpPort, 30080);
    EXPECT_EQ(o.roomPorts, (std::array<std::uint16_t, 3>{1, 2, 3}));
    EXPECT_TRUE(o.demo);
    EXPECT_EQ(o.bind, "0.0.0.0");
    EXPECT_EQ(o.databasePath(), "/tmp/x.db");
}

// The recharge page's free coins are a demo action: on under --demo, unless turned off.
TEST(ServerOptions, TheDemoCoinsFollowTheDemoUnlessSetApart) {
    TempFolder home;
    const std::string folder = home.path().string();
    const struct {
        std::vector<std::string_view> args;
        bool freeCoins;
    } cases[] = {
        {{}, false},
        {{"--demo"}, true},
        {{"--demo", "--demo-coins", "off"}, false},
        {{"--demo-coins", "on"}, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string_view> args = c.args;
        args.insert(args.begin(), {"--home", folder});
        const auto result = parse(args);
        ASSERT_TRUE(result.options) << result.error;
        // The argument count names the failing case, since the four cases have 2, 3, 5 and 4
        // arguments with --home and its folder included.
        EXPECT_EQ(result.options->freeCoins(), c.freeCoins) << args.size();
    }
}

// The work of new password verifiers may only be lowered to the least a stored verifier may
// claim, never raised past the full count.
TEST(ServerOptions, ThePasswordWorkIsBoundedAndDefaultsToTheFullCount) {
    TempFolder home;
    const std::string folder = home.path().string();
    const auto defaults = parse({"--home", folder});
    ASSERT_TRUE(defaults.options) << defaults.error;
    EXPECT_EQ(defaults.options->passwordIterations, kPbkdf2Iterations);
    // 1000 is the least accepted count, so the first refused value below, 999, lies just under the
    // bound. The others are a count past the full one, a number in exponent form and an empty
    // text.
    const auto least = parse({"--home", folder, "--password-iterations", "1000"});
    ASSERT_TRUE(least.options) << least.error;
    EXPECT_EQ(least.options->passwordIterations, kMinPbkdf2Iterations);
    for (const std::string_view bad : {"999", "100001", "5e3", ""}) {
        const auto result = parse({"--home", folder, "--password-iterations", bad});
        EXPECT_FALSE(result.options) << bad;
        EXPECT_FALSE(result.error.empty()) << bad;
    }
}

// Open publishing, like the demo coins, follows the demo unless set apart; the media port and
// the publishers' cap come from the settings file or the command line.
TEST(ServerOptions, TheMediaSettings) {
    TempFolder home;
    IniFile ini = IniFile::load(home.path() / "kivserver.ini");
    ini.writeString("Server", "media-port", "30090");
    ini.writeString("Server", "media-cap-kbits", "2000");
    ini.save();
    const std::string folder = home.path().string();
    const struct {
        std::vector<std::string_view> args;
        std::uint16_t mediaPort;
        bool anyonePublishes;
    } cases[] = {
        {{}, 30090, false},
        {{"--demo"}, 30090, true},
        {{"--demo", "--open-publishing", "off"}, 30090, false},
        {{"--open-publishing", "on", "--media-port", "0"}, 0, true},
    };
    // The file's port 30090 holds until the last case sets 0 on the command line, which is a valid
    // value and not taken as unset. The cap of 2000 comes from the file in all four.
    for (const auto& c : cases) {
        std::vector<std::string_view> args = c.args;
        args.insert(args.begin(), {"--home", folder});
        const auto result = parse(args);
        ASSERT_TRUE(result.options) << result.error;
        EXPECT_EQ(result.options->mediaPort, c.mediaPort) << args.size();
        EXPECT_EQ(result.options->mediaCapKbits, 2000u);
        EXPECT_EQ(result.options->anyonePublishes(), c.anyonePublishes) << args.size();
    }
    for (const std::string_view bad : {"--media-port=-1", "--media-cap-kbits=0",
                                       "--media-cap-kbits=1e3", "--open-publishing=1"}) {
        // Name and value are written as one text so that a failure prints both, then split at the
        // equals sign because the parser gets them as two arguments.
        const std::size_t equals = bad.find('=');
        const auto result =
            parse({"--home", folder, bad.substr(0, equals), bad.substr(equals + 1)});
        EXPECT_FALSE(result.options) << bad;
        EXPECT_FALSE(result.error.empty()) << bad;
    }
}

TEST(ServerOptions, TheMemberGraceIsAMinuteUnlessSet) {
    TempFolder home;
    const std::string folder = home.path().string();
    EXPECT_EQ(parse({"--home", folder}).options->memberGraceMs, 60000U);
    const auto result = parse({"--home", folder, "--member-grace-ms", "5000"});
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_EQ(result.options->memberGraceMs, 5000U);
    // Zero is refused along with a unit suffix and a negative number. The whole message is
    // compared, so a change in its wording must be made here too.
    for (const std::string_view bad : {"0", "1m", "-5"}) {
        const auto refused = parse({"--home", folder, "--member-grace-ms", bad});
        EXPECT_FALSE(refused.options) << bad;
        EXPECT_EQ(refused.error, "--member-grace-ms needs a positive number of milliseconds");
    }
}

TEST(ServerOptions, BadOptionsAreRefusedWithAReason) {
    TempFolder home;
    const std::string folder = home.path().string();
    // In order: a port above 65535, a number with a letter after it, two, four and an empty one
    // where three room ports are needed, a host name in place of an address, an unknown option, an
    // option without its value, a word that is no option, and a switch that is neither on nor off.
    const std::vector<std::vector<std::string_view>> cases = {
        {"--hall-port", "70000"},    {"--hall-port", "12a"},   {"--room-ports", "1,2"},
        {"--room-ports", "1,2,3,4"}, {"--room-ports", "1,,3"}, {"--bind", "localhost"},
        {"--colour", "red"},         {"--http-port"},          {"stray"},
        {"--demo-coins", "yes"},
    };
    for (auto args : cases) {
        args.insert(args.begin(), {"--home", folder});
        const auto result = parse(args);
        // The first two arguments are --home and its folder, so index 2 is where the case's own
        // begin.
        EXPECT_FALSE(result.options) << args[2];
        EXPECT_FALSE(result.error.empty()) << args[2];
    }
}

// The faulty text is in the file and not on the command line, so the error has to name the file
// for the operator to know where to look.
TEST(ServerOptions, ABadValueInTheSettingsFileIsNamed) {
    TempFolder home;
    IniFile::writeKey(home.path() / "kivserver.ini", "Server", "hall-port", "many");
    const std::string folder = home.path().string();
    const auto result = parse({"--home", folder});
    EXPECT_FALSE(result.options);
    EXPECT_NE(result.error.find("kivserver.ini"), std::string::npos) << result.error;
}

}  // namespace
}  // namespace kiv
