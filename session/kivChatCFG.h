#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/DeploySettings.h"

namespace kiv {

// Web pages of the payment and product sites, read from Config.ini [ServerHall].
struct WebAddresses {
    std::string payPageUrl;
    std::string rechargestr;
    std::string chargeGiftUrl;
    std::string searchGiveGift;
    std::string getMoney;
    std::string levelShow;
    std::string mngCenter;
    std::string opinionIndict;
    std::string roomPageUrl;  // the site whose room page a copied room link opens
};

// What a launch with two encrypted arguments logs in as.
struct CommandLineCredentials {
    std::int32_t userId = 0;  // 0, a guest, when the argument does not decrypt to a number
    std::string passwordDigest;
};

// The client configuration every part of the program reads: Config.ini, site.ini, the
// deployment settings and the hall server list of the key library, all from the program
// folder; plus the remembered login ids (LoginInfo.dat) and the per-user saved password.
// Missing files and keys give the defaults.
class TkivChatCFG {
public:
    inline static constexpr std::uint16_t kDefaultPortHall = 23456;
    inline static constexpr std::uint16_t kDefaultPortRoom1 = 20011;
    inline static constexpr std::uint16_t kDefaultPortRoom2 = 20022;
    inline static constexpr std::uint16_t kDefaultPortRoom3 = 20033;
    inline static constexpr std::size_t kMaxLoginIds = 10;
    inline static constexpr std::size_t kPasswordDigestLength = 32;

    // Loads in this order: deployment settings, Config.ini [ServerHall], the key library,
    // site.ini, Config.ini [HallLoginSet]. Throws std::runtime_error when a file exists but
    // cannot be read.
    explicit TkivChatCFG(std::filesystem::path programFolder);

    const std::filesystem::path& programFolder() const { return programFolder_; }
    const DeploySettings& deploySettings() const { return deploy_; }
    // Deploy.ini values that were unusable and replaced by defaults; never the values.
    const std::vector<std::string>& deployProblems() const { return deployProblems_; }

    std::int32_t clientId() const { return clientId_; }
    std::uint16_t portHall() const { return portHall_; }
    std::uint16_t portRoom1() const { return portRoom1_; }
    std::uint16_t portRoom2() const { return portRoom2_; }
    std::uint16_t portRoom3() const { return portRoom3_; }
    std::int32_t hallUrlId() const { return hallUrlId_; }
    // [Connection] SilenceMs: how long a hall or room server may stay silent before the
    // client reconnects; 0 turns the watch off.
    static constexpr std::uint32_t kDefaultSilenceMs = 15000;
    std::uint32_t silenceMs() const { return silenceMs_; }
    const WebAddresses& webAddresses() const { return web_; }
    const std::string& regist() const { return regist_; }
    const std::string& applicationTitle() const { return applicationTitle_; }
    // IPv4 addresses in socket byte order; 0 for an entry that did not decrypt or resolve.
    const std::vector<std::uint32_t>& hallServers() const { return hallServers_; }

    // Filled from the login answer.
    std::int32_t loginKey() const { return loginKey_; }
    void setLoginKey(std::int32_t key) { loginKey_ = key; }
    const std::string& wordFilter() const { return wordFilter_; }
    void setWordFilter(std::string bytes) { wordFilter_ = std::move(bytes); }
    const std::string& roomPicturePrefix() const { return roomPicturePrefix_; }
    void setRoomPicturePrefix(std::string prefix) { roomPicturePrefix_ = std::move(prefix); }

    // The login dialog's choice, kept until the login succeeds and the password is saved.
    bool savePasswordChoice() const { return savePasswordChoice_; }
    const std::string& typedPassword() const { return typedPassword_; }
    void rememberLoginChoice(bool savePassword, std::string typedPassword);

    bool savePwd() const { return savePwd_; }
    void saveSavePwd(bool savePwd);

    // Writes the scrambled password to Config.ini [Set] UserPwd in the folder named after the
    // user id, creating the folder; an empty text forgets it. Ids below 1 save nothing.
    void savePassword(std::int32_t userId, std::string_view password);
    std::int32_t lastSavedUserId() const { return lastSavedUserId_; }
    // The saved password of that user, empty when there is none.
    const std::string& loadPassword(std::int32_t userId);
    const std::string& savedPassword() const { return savedPassword_; }

    // Remembered ids, most recent first.
    std::vector<std::string> loadLoginIds() const;
    // Puts the id first, keeping the others in their order; 0 (a guest) is not remembered.
    void addLoginId(std::int32_t userId) const;
    // Clears the first key whose value is the id.
    void removeLoginId(std::string_view userId) const;

    // The program's arguments after its name. Exactly two are the encrypted user id and
    // password digest of a launch from the web site; anything else means the login dialog.
    std::optional<CommandLineCredentials> readCommandLine(std::span<const std::string> arguments);
    bool launchedWithCredentials() const { return launchedWithCredentials_; }

private:
    void loadServerHall();
    void loadHallServers();
    void loadSite();
    void loadHallLoginSet();
    std::filesystem::path configFile() const;
    std::filesystem::path loginInfoFile() const;
    std::filesystem::path userConfigFile(std::int32_t userId) const;

    std::int32_t clientId_ = 0;
    std::int32_t lastSavedUserId_ = 0;
    bool launchedWithCredentials_ = false;
    bool savePasswordChoice_ = false;
    std::string typedPassword_;
    std::filesystem::path programFolder_;
    std::vector<std::uint32_t> hallServers_;
    std::uint16_t portHall_ = kDefaultPortHall;
    std::uint16_t portRoom1_ = kDefaultPortRoom1;
    std::uint16_t portRoom2_ = kDefaultPortRoom2;
    std::uint16_t portRoom3_ = kDefaultPortRoom3;
    std::int32_t hallUrlId_ = 0;
    std::uint32_t silenceMs_ = kDefaultSilenceMs;
    std::int32_t loginKey_ = 0;
    WebAddresses web_;
    std::string wordFilter_;
    std::string roomPicturePrefix_;
    bool savePwd_ = false;
    std::string savedPassword_;
    std::string regist_;
    std::string applicationTitle_;
    DeploySettings deploy_;
    std::vector<std::string> deployProblems_;
};

// Display settings of the member types, from UserLevel.ini: the welcome line template of each
// type and the background colours of the chat views.
class TkivTypeCFG {
public:
    explicit TkivTypeCFG(const std::filesystem::path& programFolder);

    // Position of the trimmed name among the member types (ASCII case ignored, as INI keys
    // are), -1 when absent.
    int memberTypeIndex(std::string_view name) const;
    // Empty for an index out of range.
    std::string welcomeTemplate(int index) const;

    const std::string& logoName() const { return logoName_; }
    // Six hexadecimal digits RRGGBB.
    const std::string& giftColour() const { return giftColour_; }
    const std::string& pubChatColour() const { return pubChatColour_; }
    const std::string& priChatColour() const { return priChatColour_; }

private:
    std::string logoName_;
    std::string giftColour_;
    std::string pubChatColour_;
    std::string priChatColour_;
    std::vector<std::string> memberTypes_;
    std::vector<std::string> welcomeTemplates_;
};

}  // namespace kiv
