/*
 * Builds the server's settings in layers: the defaults of ServerOptions, then the settings file in
 * the home folder, then the command line. Both sources pass their values as text through apply(),
 * so a setting is checked by the same rules and worded the same in errors wherever it comes from.
 * The order matters: the home folder must be known before the file can be read, and the file must
 * be applied before the arguments that override it. The first error ends the parse, and the
 * half-filled options are discarded.
 */
#include "server/ServerOptions.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "foundation/IniFile.h"

namespace kiv {
namespace {

// The whole text as a decimal number from `least` to `most`.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text, Number least, Number most) {
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first character that is not part of the number, so the end check
    // refuses "80x". Empty text and a value too big for Number, such as 70000 for a 16-bit port,
    // come back as an error.
    if (error != std::errc{} || end != text.data() + text.size() || value < least || value > most)
        return {};
    return value;
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
    return parseNumber<std::uint16_t>(text, 0, 65535);
}

std::optional<std::array<std::uint16_t, 3>> parsePorts(std::string_view text) {
    std::array<std::uint16_t, 3> ports{};
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const std::size_t comma = text.find(',');
        const bool last = i + 1 == ports.size();
        // A comma must follow the first two ports and must not follow the third. "1,2" fails at
        // the second port for want of a comma, "1,2,3,4" at the third for having one.
        if (last != (comma == std::string_view::npos)) return {};
        // For the last port there is no comma, and a length of npos takes all the remaining text.
        const auto port = parsePort(text.substr(0, comma));
        if (!port) return {};
        ports[i] = *port;
        text = last ? std::string_view{} : text.substr(comma + 1);
    }
    return ports;
}

bool isIpv4(const std::string& text) {
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// Applies one setting by name; the error names what was wrong.
std::string apply(ServerOptions& o, std::string_view name, std::string_view value) {
    std::optional<std::uint16_t> port;
    if (name == "bind") {
        // Stored before it is checked, which is harmless because parseServerOptions drops the
        // options on any error.
        o.bind = std::string(value);
        return isIpv4(o.bind) ? "" : "--bind needs an IPv4 address";
    }
    if (name == "room-ports") {
        const auto ports = parsePorts(value);
        if (ports) o.roomPorts = *ports;
        return ports ? "" : "--room-ports needs three ports A,B,C";
    }
    if (name == "db") {
        o.db = std::filesystem::path(std::string(value));
        return "";
    }
    if (name == "demo-coins") {
        if (value != "on" && value != "off") return "--demo-coins needs on or off";
        o.demoCoins = value == "on";
        return "";
    }
    if (name == "open-publishing") {
        if (value != "on" && value != "off") return "--open-publishing needs on or off";
        o.openPublishing = value == "on";
        return "";
    }
    if (name == "media-cap-kbits") {
        const auto kbits = parseNumber<unsigned>(value, 1, 1000000);
        if (!kbits) return "--media-cap-kbits needs a number of kbit/s from 1 to 1000000";
        o.mediaCapKbits = *kbits;
        return "";
    }
    if (name == "member-grace-ms") {
        const auto ms = parseNumber<std::uint32_t>(value, 1, UINT32_MAX);
        if (!ms) return "--member-grace-ms needs a positive number of milliseconds";
        o.memberGraceMs = *ms;
        return "";
    }
    if (name == "password-iterations") {
        // The number type is deduced from the two limits, so both constants must have the same
        // type.
        const auto rounds = parseNumber(value, kMinPbkdf2Iterations, kPbkdf2Iterations);
        if (!rounds)
            return "--password-iterations needs a number from " +
                   std::to_string(kMinPbkdf2Iterations) + " to " +
                   std::to_string(kPbkdf2Iterations);
        o.passwordIterations = *rounds;
        return "";
    }
    if (name == "word-filter") {
        o.wordFilter = std::string(value);
        return "";
    }
    // The plain port settings share one path: the name picks the field, and a name that matches
    // nothing by this point is unknown.
    std::uint16_t* target = name == "hall-port"    ? &o.hallPort
                            : name == "http-port"  ? &o.httpPort
                            : name == "admin-port" ? &o.adminPort
                            : name == "media-port" ? &o.mediaPort
                                                   : nullptr;
    if (target == nullptr) return "unknown option --" + std::string(name);
    port = parsePort(value);
    if (port) *target = *port;
    return port ? "" : "--" + std::string(name) + " needs a port number";
}

std::string applySettingsFile(ServerOptions& o) {
    const IniFile ini = IniFile::load(o.home / ServerOptions::kSettingsFile);
    // A setting added to apply() must be listed here too, or the file's value for it is ignored.
    for (const char* name : {"bind", "hall-port", "room-ports", "http-port", "admin-port", "db",
                             "word-filter", "demo-coins", "media-port", "media-cap-kbits",
                             "open-publishing", "member-grace-ms", "password-iterations"}) {
        const std::string value = ini.readString(ServerOptions::kSection, name, "");
        // A missing or empty entry leaves the default in place, so the file cannot set a value to
        // empty text.
        if (value.empty()) continue;
        std::string error = apply(o, name, value);
        if (!error.empty()) return std::string(ServerOptions::kSettingsFile) + ": " + error;
    }
    // Read apart from the list because apply() has no "demo" setting: on the command line it is a
    // bare switch without a value.
    o.demo = ini.readBool(ServerOptions::kSection, "demo", o.demo);
    return "";
}

// Runs ahead of the main pass over the arguments. If --home is given twice, the first one counts.
std::optional<std::filesystem::path> findHome(std::span<const std::string_view> args) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--home") return std::filesystem::path(std::string(args[i + 1]));
    return {};
}

}  // namespace

ServerOptionsResult parseServerOptions(std::span<const std::string_view> args) {
    ServerOptions o;
    if (const auto home = findHome(args)) o.home = *home;
    try {
        if (std::string error = applySettingsFile(o); !error.empty()) return {{}, error};
    } catch (const std::runtime_error& failure) {
        // A runtime error thrown while the file is loaded or read becomes an ordinary error
        // result, so the caller has one way of failure to handle.
        return {{}, failure.what()};
    }
    // Arguments are applied from left to right, so the last of a repeated option wins. --demo can
    // only switch the demo on, not undo the file.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--demo") {
            o.demo = true;
            continue;
        }
        if (!arg.starts_with("--")) return {{}, "unexpected argument " + std::string(arg)};
        if (i + 1 >= args.size()) return {{}, std::string(arg) + " needs a value"};
        const std::string_view value = args[++i];
        // Already used by findHome. It is skipped together with its value, since apply() would
        // refuse the name as unknown.
        if (arg == "--home") continue;
        if (std::string error = apply(o, arg.substr(2), value); !error.empty()) return {{}, error};
    }
    return {o, ""};
}

}  // namespace kiv
