#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "server/PasswordVerifier.h"

namespace kiv {

// How kivserver runs: [Server] of kivserver.ini in the home folder, each value overridden by
// its command-line option.
struct ServerOptions {
    static constexpr std::string_view kSettingsFile = "kivserver.ini";
    static constexpr std::string_view kSection = "Server";

    std::filesystem::path home = ".";
    std::string bind = "127.0.0.1";
    std::uint16_t hallPort = 23456;
    std::array<std::uint16_t, 3> roomPorts{20011, 20022, 20033};
    std::uint16_t httpPort = 23480;
    std::uint16_t adminPort = 23481;  // always on loopback
    std::filesystem::path db;         // empty: kivserver.db in the home folder
    bool demo = false;
    // The recharge page's free coins, a demo action: on with --demo unless set off.
    std::optional<bool> demoCoins;
    std::string wordFilter;
    std::uint16_t mediaPort = 23490;
    // What one publisher may send, in kbit/s.
    std::uint32_t mediaCapKbits = 1000;
    // Any logged-in member may publish (until microphones grant it): on with --demo unless set.
    std::optional<bool> openPublishing;
    // How long a room member whose link went quiet keeps his place before he is sent out.
    std::uint32_t memberGraceMs = 60000;
    // Rounds of the slow hash in new password verifiers; tests lower it to the least allowed.
    int passwordIterations = kPbkdf2Iterations;

    bool freeCoins() const { return demoCoins.value_or(demo); }
    bool anyonePublishes() const { return openPublishing.value_or(demo); }

    std::filesystem::path databasePath() const { return db.empty() ? home / "kivserver.db" : db; }
};

struct ServerOptionsResult {
    std::optional<ServerOptions> options;
    std::string error;  // set when options is empty
};

// `args` without the program name. Port 0 picks a free port.
ServerOptionsResult parseServerOptions(std::span<const std::string_view> args);

}  // namespace kiv
