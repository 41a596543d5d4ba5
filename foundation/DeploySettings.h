#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PasswordScramble.h"

namespace kiv {

// The secrets one deployment shares between its clients, servers and key library, read from
// Deploy.ini [Keys] in the program folder. They are never logged or shown.
struct DeploySettings {
    std::string messageKey;          // TEA key text of every hall and room message
    std::string userIdKey;           // decrypts the user id given on the command line
    std::string passwordKey;         // decrypts the password digest given on the command line
    std::string hallListKey;         // decrypts the hall server addresses of the key library
    std::string scrambleKey;         // scrambled-hex key text shared with the media servers
    ScrambleTable passwordScramble;  // scrambles the saved password in a user's Config.ini

    static DeploySettings developmentDefaults();
    bool operator==(const DeploySettings&) const = default;
};

// Defaults of a development deployment, also shipped in resources/Deploy.ini. A real deployment
// overrides every one of them in its own Deploy.ini.
namespace deploy_defaults {
inline constexpr std::string_view kMessageKey = "ZKzm23:gFBb.6hwn%&!m.eFJB/tHVK.b";
inline constexpr std::string_view kUserIdKey = "NPvVUKM%WZ+f";
inline constexpr std::string_view kPasswordKey = "ZHf4dR";
inline constexpr std::string_view kHallListKey = ":bnyU:SHX";
inline constexpr std::string_view kScrambleKey = "vMxQb/348wKL-";
inline constexpr ScrambleTable kPasswordScramble = {0x4F, 0x3F, 0x50};
}  // namespace deploy_defaults

struct DeployLoadResult {
    DeploySettings settings;
    // One line per value that was present but unusable; a line names the key and the rule it
    // broke, never the value.
    std::vector<std::string> problems;
};

// A missing file or key gives the development default for it without complaint. A key text
// must be exactly its length of printable ASCII characters (32, 12, 6, 9, 13) and
// PasswordScramble six hexadecimal digits; a value that is not falls back to the default and
// adds a problem. Throws std::runtime_error when Deploy.ini exists but cannot be read.
DeployLoadResult loadDeploySettings(const std::filesystem::path& programFolder);

}  // namespace kiv
