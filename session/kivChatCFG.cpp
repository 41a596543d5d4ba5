/*
 * Loads the client's settings from the program folder and writes login choices back to it. The
 * TkivChatCFG constructor reads the deployment settings first, because their keys decrypt the hall
 * server list and, later, the command line; they also hold the scramble setting for saved
 * passwords. A password is kept in a folder named after the user id, and the login ids form one
 * numbered list with the newest first. TkivTypeCFG reads a separate file with colours, member
 * types and their welcome lines.
 */
#include "session/kivChatCFG.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "foundation/AesText.h"
#include "foundation/Gbk.h"
#include "foundation/IniFile.h"
#include "foundation/PasswordScramble.h"
#include "foundation/TextUtils.h"
#include "session/KeyLibrary.h"
#include "session/WebDefaults.h"
#include "session/texts.h"

namespace kiv {
namespace {

constexpr std::string_view kConfigFileName = "Config.ini";
constexpr std::string_view kServerHall = "ServerHall";
constexpr std::string_view kHallLoginSet = "HallLoginSet";
constexpr std::string_view kUserSet = "Set";
constexpr std::string_view kUserPwd = "UserPwd";
constexpr std::string_view kLoginInfoFileName = "LoginInfo.dat";
constexpr std::string_view kLoginId = "LoginID";
constexpr std::string_view kDefaultColour = "FFFFFF";

std::uint16_t readPort(const IniFile& ini, std::string_view key, std::uint16_t defaultPort) {
    const int port = ini.readInt(kServerHall, key, defaultPort);
    // The range is tested on the int, before narrowing: 70000 would otherwise turn into port 4464.
    return port >= 1 && port <= 0xFFFF ? static_cast<std::uint16_t>(port) : defaultPort;
}

std::string readPaySite(const IniFile& ini, std::string_view key) {
    return ini.readString(kServerHall, key, web_defaults::kPaySiteRoot);
}

// Decimal int32 with an optional sign and nothing else; 0 otherwise.
std::int32_t toUserId(std::string_view text) {
    text = trimBlanks(text);
    // from_chars takes a leading '-' but not a '+', so the plus is removed by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12x" stops early and 3000000000 is out of range; both give 0.
    return error == std::errc{} && stop == text.data() + text.size() ? value : 0;
}

std::optional<std::string> decryptArgument(std::string_view argument, std::string_view key) {
    try {
        return decryptText(trimBlanks(argument), key);
    } catch (const AesTextError&) {
        // Callers see text that cannot be decrypted as a missing value, not as an exception.
        return std::nullopt;
    }
}

std::uint32_t resolveHallEntry(std::string_view encrypted, std::string_view key) {
    const std::optional<std::string> host = decryptArgument(encrypted, key);
    // The decrypted host name is GBK and is converted before the lookup; an entry that cannot be
    // decrypted gives 0.
    return host ? nameToAddress(trimBlanks(gbkToUtf8(*host))) : 0;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Only A to Z are folded, so the bytes of multi-byte characters are compared unchanged.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

TkivChatCFG::TkivChatCFG(std::filesystem::path programFolder)
    : programFolder_(std::move(programFolder)) {
    // Has to come before loadHallServers, which decrypts with deploy_.hallListKey.
    DeployLoadResult deploy = loadDeploySettings(programFolder_);
    deploy_ = std::move(deploy.settings);
    deployProblems_ = std::move(deploy.problems);
    loadServerHall();
    loadHallServers();
    loadSite();
    loadHallLoginSet();
    loginKey_ = 0;
}

void TkivChatCFG::loadServerHall() {
    const IniFile ini = IniFile::load(configFile());
    portHall_ = readPort(ini, "PortHall", kDefaultPortHall);
    portRoom1_ = readPort(ini, "PortRoom1", kDefaultPortRoom1);
    portRoom2_ = readPort(ini, "PortRoom2", kDefaultPortRoom2);
    portRoom3_ = readPort(ini, "PortRoom3", kDefaultPortRoom3);
    hallUrlId_ = ini.readInt(kServerHall, "HallURLID", 0);
    web_.payPageUrl = readPaySite(ini, "PayPageUrl");
    web_.getMoney = readPaySite(ini, "GetMoney");
    web_.searchGiveGift =
        ini.readString(kServerHall, "SearchGiveGift", web_defaults::kGiftReceiptQuery);
    web_.levelShow = readPaySite(ini, "LevelShow");
    web_.mngCenter = readPaySite(ini, "MngCenter");
    web_.opinionIndict = readPaySite(ini, "OpinionIndict");
    web_.rechargestr = readPaySite(ini, "rechargestr");
    web_.chargeGiftUrl = readPaySite(ini, "ChargeGIftURL");
    web_.roomPageUrl = ini.readString(kServerHall, "RoomPageUrl", web_defaults::kRoomPageSite);
    applicationTitle_ = ini.readString(kServerHall, "ApplicationTitle", "");
    const int silenceMs =
        ini.readInt("Connection", "SilenceMs", static_cast<int>(kDefaultSilenceMs));
    // Only negative values fall back to the default. 0 is kept, the value with which a LinkWatch
    // never runs.
    silenceMs_ = silenceMs < 0 ? kDefaultSilenceMs : static_cast<std::uint32_t>(silenceMs);
}

void TkivChatCFG::loadHallServers() {
    // Each key record entry adds one address, even a 0 for one that failed, so positions match the
    // record.
    hallServers_.clear();
    for (const std::string& entry : keyRecordEntries(loadKeyRecord(programFolder_)))
        hallServers_.push_back(resolveHallEntry(entry, deploy_.hallListKey));
}

void TkivChatCFG::loadSite() {
    clientId_ = IniFile::load(programFolder_ / "site.ini").readInt("SET", "ClientID", 0);
}

void TkivChatCFG::loadHallLoginSet() {
    const IniFile ini = IniFile::load(configFile());
    savePwd_ = ini.readBool(kHallLoginSet, "SavePwd", false);
    regist_ = ini.readString(kHallLoginSet, "Regist", web_defaults::kProductSiteRoot);
}

void TkivChatCFG::rememberLoginChoice(bool savePassword, std::string typedPassword) {
    // Both values are only held in memory here; saveSavePwd and savePassword do the writing.
    savePasswordChoice_ = savePassword;
    typedPassword_ = std::move(typedPassword);
}

void TkivChatCFG::saveSavePwd(bool savePwd) {
    savePwd_ = savePwd;
    IniFile::writeKey(configFile(), kHallLoginSet, "SavePwd", savePwd ? "1" : "0");
}

void TkivChatCFG::savePassword(std::int32_t userId, std::string_view password) {
    // Ids below 1 get no folder, and lastSavedUserId_ keeps its earlier value.
    if (userId < 1) return;
    lastSavedUserId_ = userId;
    const std::filesystem::path file = userConfigFile(userId);
    std::filesystem::create_directories(file.parent_path());
    // Converted to GBK first and scrambled second; loadPassword undoes the two steps in reverse
    // order.
    IniFile::writeKey(file, kUserSet, kUserPwd,
                      scramblePassword(utf8ToGbk(password), deploy_.passwordScramble));
}

// The result refers to savedPassword_, which the next call overwrites, so a caller that needs it
// longer must copy it.
const std::string& TkivChatCFG::loadPassword(std::int32_t userId) {
    savedPassword_.clear();
    const std::filesystem::path file = userConfigFile(userId);
    // A user without a folder has no saved password and gets the empty text.
    if (!std::filesystem::is_directory(file.parent_path())) return savedPassword_;
    const std::string scrambled = IniFile::load(file).readString(kUserSet, kUserPwd, "");
    savedPassword_ = trimBlanks(gbkToUtf8(unscramblePassword(scrambled, deploy_.passwordScramble)));
    return savedPassword_;
}

std::vector<std::string> TkivChatCFG::loadLoginIds() const {
    const IniFile ini = IniFile::load(loginInfoFile());
    std::vector<std::string> ids;
    for (std::size_t key = 0; key < kMaxLoginIds; ++key) {
        const std::string value = ini.readString(kLoginId, std::to_string(key), "");
        // Empty slots are skipped: with only keys 0 and 2 filled, the result holds two ids side by
        // side.
        if (const std::string_view id = trimBlanks(value); !id.empty()) ids.emplace_back(id);
    }
    return ids;
}

void TkivChatCFG::addLoginId(std::int32_t userId) const {
    if (userId == 0) return;
    const std::string newId = std::to_string(userId);
    std::vector<std::string> ids = loadLoginIds();
    // Removing the id before inserting it moves a known one to the front: 5, 7, 9 with 7 added
    // becomes 7, 5, 9.
    std::erase(ids, newId);
    ids.insert(ids.begin(), newId);
    IniFile ini = IniFile::load(loginInfoFile());
    // Only kMaxLoginIds slots are written, so a new id in a full list pushes out the last one.
    for (std::size_t key = 0; key < kMaxLoginIds; ++key) {
        const std::string name = std::to_string(key);
        // Keys left over from a list with gaps are cleared, so no id is listed twice.
        if (key < ids.size())
            ini.writeString(kLoginId, name, ids[key]);
        else if (!ini.readString(kLoginId, name, "").empty())
            ini.writeString(kLoginId, name, "");
    }
    ini.save();
}

void TkivChatCFG::removeLoginId(std::string_view userId) const {
    const std::string_view id = trimBlanks(userId);
    IniFile ini = IniFile::load(loginInfoFile());
    for (std::size_t key = 0; key < kMaxLoginIds; ++key) {
        const std::string name = std::to_string(key);
        if (trimBlanks(ini.readString(kLoginId, name, "")) == id) {
            // The slot is blanked and later ids do not move up. loadLoginIds skips the gap, and
            // the next addLoginId closes it.
            ini.writeString(kLoginId, name, "");
            ini.save();
            return;
        }
    }
}

std::optional<CommandLineCredentials> TkivChatCFG::readCommandLine(
    std::span<const std::string> arguments) {
    // Recorded before the early return, so the flag is also right for a launch without exactly two
    // arguments.
    launchedWithCredentials_ = arguments.size() == 2;
    if (!launchedWithCredentials_) return std::nullopt;
    CommandLineCredentials credentials;
    // The two arguments have separate keys and fail separately: a bad one leaves its field at the
    // default, and the credentials are still returned.
    if (const auto userId = decryptArgument(arguments[0], deploy_.userIdKey))
        credentials.userId = toUserId(*userId);
    if (const auto digest = decryptArgument(arguments[1], deploy_.passwordKey))
        credentials.passwordDigest = digest->substr(0, kPasswordDigestLength);
    return credentials;
}

std::filesystem::path TkivChatCFG::configFile() const {
    return programFolder_ / kConfigFileName;
}

std::filesystem::path TkivChatCFG::loginInfoFile() const {
    return programFolder_ / kLoginInfoFileName;
}

std::filesystem::path TkivChatCFG::userConfigFile(std::int32_t userId) const {
    // Given the same program folder, this lies in the folder that deleteUserFolder empties, so the
    // saved password goes with it.
    return programFolder_ / std::to_string(userId) / kConfigFileName;
}

TkivTypeCFG::TkivTypeCFG(const std::filesystem::path& programFolder) {
    const IniFile ini = IniFile::load(programFolder / "UserLevel.ini");
    logoName_ = ini.readString("LogoName", "LogoName", "");
    giftColour_ = ini.readString("BGCOLOR", "Gift", kDefaultColour);
    pubChatColour_ = ini.readString("BGCOLOR", "PubChat", kDefaultColour);
    priChatColour_ = ini.readString("BGCOLOR", "PriChat", kDefaultColour);
    // Keys and values are matched by position, so an index from memberTypeIndex also selects the
    // welcome line.
    memberTypes_ = ini.keys("UserInRoom");
    welcomeTemplates_ = ini.values("UserInRoom");
    for (std::string& line : welcomeTemplates_) {
        // An empty line is filled in place rather than dropped, which would shift the lines after
        // it.
        if (line.empty()) line = kDefaultWelcomeTemplate;
    }
}

int TkivTypeCFG::memberTypeIndex(std::string_view name) const {
    const std::string_view wanted = trimBlanks(name);
    const auto found = std::ranges::find_if(memberTypes_, [&](const std::string& type) {
        return equalsIgnoringAsciiCase(type, wanted);
    });
    // An unknown type gives -1, which welcomeTemplate accepts and answers with an empty text.
    return found == memberTypes_.end() ? -1 : static_cast<int>(found - memberTypes_.begin());
}

std::string TkivTypeCFG::welcomeTemplate(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= welcomeTemplates_.size()) return {};
    return welcomeTemplates_[static_cast<std::size_t>(index)];
}

}  // namespace kiv
