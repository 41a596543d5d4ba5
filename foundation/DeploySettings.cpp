/*
 * Reads a deployment's key texts and scramble table from an ini file, starting from a complete set
 * of defaults. Each value replaces its default only after passing its check; otherwise the default
 * stays and a line is added to the problem list. Loading therefore ends with usable settings
 * unless reading the file itself throws.
 */
#include "foundation/DeploySettings.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

#include "foundation/IniFile.h"

namespace kiv {
namespace {

constexpr std::string_view kFileName = "Deploy.ini";
constexpr std::string_view kSection = "Keys";

bool isPrintableAscii(std::string_view text) {
    for (const char c : text) {
        // Bytes of multi-byte characters fail whether char is signed or not: they are either
        // negative or above 0x7E.
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

std::string problem(std::string_view key, std::string_view rule) {
    return std::string(kFileName) + " [" + std::string(kSection) + "] " + std::string(key) +
           " must be " + std::string(rule) + "; the development default is used instead";
}

// `target` holds the default on entry.
void readKeyText(const IniFile& ini, std::string_view key, std::string& target,
                 std::vector<std::string>& problems) {
    // A missing key gives back the default itself, which passes the check and so adds no problem.
    // A key that is present but empty has size 0 and is reported.
    const std::string value = ini.readString(kSection, key, target);
    if (value.size() == target.size() && isPrintableAscii(value)) {
        target = value;
        return;
    }
    problems.push_back(problem(key, std::to_string(target.size()) + " printable ASCII characters"));
}

std::optional<ScrambleTable> parseScrambleTable(std::string_view hex) {
    ScrambleTable table{};
    // With the length fixed here, the two-character windows below cannot run past the end.
    if (hex.size() != table.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const char* first = hex.data() + 2 * i;
        const auto [stop, error] = std::from_chars(first, first + 2, table[i], 16);
        // from_chars accepts a valid start, so "4G" would pass as 4 without the check on where it
        // stopped.
        if (error != std::errc{} || stop != first + 2) return std::nullopt;
    }
    return table;
}

std::string toHex(const ScrambleTable& table) {
    // Six digits and the terminating zero that snprintf writes.
    std::array<char, 7> text{};
    std::snprintf(text.data(), text.size(), "%02X%02X%02X", table[0], table[1], table[2]);
    return text.data();
}

void readScrambleTable(const IniFile& ini, ScrambleTable& target,
                       std::vector<std::string>& problems) {
    constexpr std::string_view kKey = "PasswordScramble";
    if (const auto table = parseScrambleTable(ini.readString(kSection, kKey, toHex(target)))) {
        target = *table;
        return;
    }
    problems.push_back(problem(kKey, "6 hexadecimal digits"));
}

}  // namespace

DeploySettings DeploySettings::developmentDefaults() {
    // The values are matched to the members by position, and five of them are strings, so a
    // swapped pair would still compile.
    return {std::string(deploy_defaults::kMessageKey),  std::string(deploy_defaults::kUserIdKey),
            std::string(deploy_defaults::kPasswordKey), std::string(deploy_defaults::kHallListKey),
            std::string(deploy_defaults::kScrambleKey), deploy_defaults::kPasswordScramble};
}

DeployLoadResult loadDeploySettings(const std::filesystem::path& programFolder) {
    const IniFile ini = IniFile::load(programFolder / kFileName);
    DeployLoadResult result{DeploySettings::developmentDefaults(), {}};
    DeploySettings& s = result.settings;
    readKeyText(ini, "MessageKey", s.messageKey, result.problems);
    readKeyText(ini, "UserIdKey", s.userIdKey, result.problems);
    readKeyText(ini, "PasswordKey", s.passwordKey, result.problems);
    readKeyText(ini, "HallListKey", s.hallListKey, result.problems);
    readKeyText(ini, "ScrambleKey", s.scrambleKey, result.problems);
    readScrambleTable(ini, s.passwordScramble, result.problems);
    return result;
}

}  // namespace kiv
