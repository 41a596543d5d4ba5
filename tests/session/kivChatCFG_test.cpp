/*
 * Covers the client's settings files and its start arguments. TkivChatCFG takes ports, addresses
 * and options from Config.ini and site.ini, keeps recent login ids in LoginInfo.dat and a
 * scrambled password in a folder per user, and decrypts the credentials given on the command line.
 * TkivTypeCFG takes member types, welcome templates and colours from UserLevel.ini. The tests
 * write the files before building the object, and build a second one where they need to see what
 * the next start would read.
 */
#include "session/kivChatCFG.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/AesText.h"
#include "foundation/DeploySettings.h"
#include "foundation/IniFile.h"
#include "session/WebDefaults.h"
#include "session/texts.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

class KivChatCfgTest : public ::testing::Test {
protected:
    // Reads keys 0 to 9 straight from the file, with empty texts for missing ones. loadLoginIds
    // closes gaps, so only this view shows under which key an id is stored.
    std::vector<std::string> loginKeys() const {
        const IniFile ini = IniFile::load(folder.path() / "LoginInfo.dat");
        std::vector<std::string> values;
        for (int key = 0; key < 10; ++key)
            values.push_back(ini.readString("LoginID", std::to_string(key), ""));
        return values;
    }

    TempFolder folder;
};

TEST_F(KivChatCfgTest, EmptyProgramFolderGivesTheDefaults) {
    const TkivChatCFG config(folder.path());
    EXPECT_EQ(config.portHall(), 23456);
    EXPECT_EQ(config.portRoom1(), 20011);
    EXPECT_EQ(config.portRoom2(), 20022);
    EXPECT_EQ(config.portRoom3(), 20033);
    EXPECT_FALSE(config.savePwd());
    EXPECT_EQ(config.clientId(), 0);
    EXPECT_EQ(config.hallUrlId(), 0);
    EXPECT_EQ(config.loginKey(), 0);
    EXPECT_EQ(config.applicationTitle(), "");
    EXPECT_EQ(config.regist(), web_defaults::kProductSiteRoot);
    EXPECT_EQ(config.webAddresses().payPageUrl, web_defaults::kPaySiteRoot);
    EXPECT_EQ(config.webAddresses().chargeGiftUrl, web_defaults::kPaySiteRoot);
    EXPECT_EQ(config.webAddresses().searchGiveGift,
              std::string(web_defaults::kProductSiteRoot) + "Query/QryReceive.aspx");
    EXPECT_EQ(config.webAddresses().roomPageUrl, "http://127.0.0.1:23480");
    // The folder holds no key library, so there is no source for hall servers and the list is
    // empty.
    EXPECT_TRUE(config.hallServers().empty());
    EXPECT_EQ(config.deploySettings(), DeploySettings::developmentDefaults());
}

TEST_F(KivChatCfgTest, ReadsConfigAndSite) {
    // PortRoom1 and PortRoom3 are left out on purpose: a default applies to a single missing key,
    // even when the file and its section exist.
    folder.writeFile("Config.ini",
                     "[ServerHall]\r\nPortHall=3000\r\nPortRoom2=4000\r\nHallURLID=3\r\n"
                     "ChargeGIftURL=http://gift/\r\nApplicationTitle=Room\r\n"
                     "RoomPageUrl=http://rooms.example:8080\r\n"
                     "[HallLoginSet]\r\nSavePwd=1\r\nRegist=http://reg/\r\n");
    folder.writeFile("site.ini", "[SET]\r\nClientID=77\r\n");
    const TkivChatCFG config(folder.path());
    EXPECT_EQ(config.portHall(), 3000);
    EXPECT_EQ(config.portRoom1(), 20011);
    EXPECT_EQ(config.portRoom2(), 4000);
    EXPECT_EQ(config.hallUrlId(), 3);
    EXPECT_EQ(config.webAddresses().chargeGiftUrl, "http://gift/");
    EXPECT_EQ(config.webAddresses().roomPageUrl, "http://rooms.example:8080");
    EXPECT_EQ(config.applicationTitle(), "Room");
    EXPECT_TRUE(config.savePwd());
    EXPECT_EQ(config.regist(), "http://reg/");
    EXPECT_EQ(config.clientId(), 77);
}

TEST_F(KivChatCfgTest, PortOutsideTheUdpRangeFallsBackToTheDefault) {
    // 0 and 65536 are the nearest values outside the range. Cut to 16 bits, 70000 would turn into
    // port 4464 instead of the default. Text that is no number gets the default as well.
    for (const char* value : {"0", "-5", "65536", "70000", "port"}) {
        folder.writeFile("Config.ini", std::string("[ServerHall]\nPortHall=") + value + "\n");
        EXPECT_EQ(TkivChatCFG(folder.path()).portHall(), 23456) << value;
    }
    // 65535 is the highest valid port and must be kept.
    folder.writeFile("Config.ini", "[ServerHall]\nPortHall=65535\n");
    EXPECT_EQ(TkivChatCFG(folder.path()).portHall(), 65535);
}

TEST_F(KivChatCfgTest, ShippedConfigHoldsTheDefaults) {
    // This reads the shipped folder in place, which works because the test calls nothing that
    // saves.
    const TkivChatCFG config(std::filesystem::path(KIV_SOURCE_DIR) / "resources");
    EXPECT_EQ(config.portHall(), 23456);
    EXPECT_EQ(config.portRoom3(), 20033);
    EXPECT_FALSE(config.savePwd());
    EXPECT_EQ(config.webAddresses().searchGiveGift, web_defaults::kGiftReceiptQuery);
    EXPECT_EQ(config.regist(), web_defaults::kProductSiteRoot);
}

TEST_F(KivChatCfgTest, SaveSavePwdWritesTheChoiceForTheNextStart) {
    TkivChatCFG config(folder.path());
    config.saveSavePwd(true);
    // The choice has to reach both the object in use and the file; the next line reads it through
    // a new object.
    EXPECT_TRUE(config.savePwd());
    EXPECT_TRUE(TkivChatCFG(folder.path()).savePwd());
    config.saveSavePwd(false);
    EXPECT_FALSE(TkivChatCFG(folder.path()).savePwd());
}

TEST_F(KivChatCfgTest, LoggingInMovesTheIdToTheFront) {
    folder.writeFile("LoginInfo.dat", "[LoginID]\r\n0=7\r\n1=5\r\n2=9\r\n");
    const TkivChatCFG config(folder.path());
    // 5 moves from key 1 to key 0 and the others close up behind it in their old order: 7, 5, 9
    // becomes 5, 7, 9.
    config.addLoginId(5);
    EXPECT_EQ(config.loadLoginIds(), (std::vector<std::string>{"5", "7", "9"}));
    const std::vector<std::string> keys = loginKeys();
    // The empty fourth key shows that the old place of 5 was not kept as a second entry.
    EXPECT_EQ((std::vector<std::string>(keys.begin(), keys.begin() + 4)),
              (std::vector<std::string>{"5", "7", "9", ""}));
}

TEST_F(KivChatCfgTest, NewIdOnAFullListDropsTheOldest) {
    std::string file = "[LoginID]\n";
    // Fills all ten keys with 100 to 109. Adding 42 shifts them by one, and 109, the last, falls
    // out.
    for (int key = 0; key < 10; ++key)
        file += std::to_string(key) + "=" + std::to_string(100 + key) + "\n";
    folder.writeFile("LoginInfo.dat", file);
    const TkivChatCFG config(folder.path());
    config.addLoginId(42);
    EXPECT_EQ(config.loadLoginIds(), (std::vector<std::string>{"42", "100", "101", "102", "103",
                                                               "104", "105", "106", "107", "108"}));
}

TEST_F(KivChatCfgTest, ListWithGapsIsCompactedWithoutDuplicates) {
    // Keys 1, 2 and 4 are missing, key 5 is empty and the 7 has blanks around it. Reading skips
    // the gaps, trims the value and keeps the key order.
    folder.writeFile("LoginInfo.dat", "[LoginID]\n0= 7 \n3=5\n5=\n6=9\n");
    const TkivChatCFG config(folder.path());
    EXPECT_EQ(config.loadLoginIds(), (std::vector<std::string>{"7", "5", "9"}));
    config.addLoginId(5);
    EXPECT_EQ(config.loadLoginIds(), (std::vector<std::string>{"5", "7", "9"}));
}

TEST_F(KivChatCfgTest, GuestIsNotRemembered) {
    const TkivChatCFG config(folder.path());
    // User id 0 is the guest. The call returns without even creating the file.
    config.addLoginId(0);
    EXPECT_TRUE(config.loadLoginIds().empty());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "LoginInfo.dat"));
}

TEST_F(KivChatCfgTest, CorruptLoginInfoGivesNoIdsAndIsRepairedByTheNextLogin) {
    // The length is passed because the text contains zero bytes; built from a plain C string it
    // would end after two characters.
    folder.writeFile("LoginInfo.dat", std::string("\xFF\xFE\x00[Login\x81\x00=\n\x7F=", 14));
    const TkivChatCFG config(folder.path());
    EXPECT_TRUE(config.loadLoginIds().empty());
    config.addLoginId(5);
    EXPECT_EQ(config.loadLoginIds(), std::vector<std::string>{"5"});
}

TEST_F(KivChatCfgTest, RemovingAnIdClearsOnlyItsKey) {
    folder.writeFile("LoginInfo.dat", "[LoginID]\n0=7\n1=5\n2=9\n");
    const TkivChatCFG config(folder.path());
    // The id is trimmed before it is compared, so " 5 " clears key 1. The gap this leaves does not
    // show in loadLoginIds.
    config.removeLoginId(" 5 ");
    EXPECT_EQ(config.loadLoginIds(), (std::vector<std::string>{"7", "9"}));
    // An id that is not in the list changes nothing.
    config.removeLoginId("12");
    EXPECT_EQ(config.loadLoginIds(), (std::vector<std::string>{"7", "9"}));
}

TEST_F(KivChatCfgTest, SavedPasswordIsSixUpperCaseHexDigitsAndReadsBack) {
    TkivChatCFG config(folder.path());
    config.savePassword(42, "abc");
    EXPECT_EQ(config.lastSavedUserId(), 42);
    // 'a' ^ 0x3F, 'b' ^ 0x50, 'c' ^ 0x4F under the development table 4F 3F 50.
    EXPECT_EQ(IniFile::load(folder.path() / "42" / "Config.ini").readString("Set", "UserPwd", "?"),
              "5E322C");
    // Reading through a new object shows that the password comes from the file and not from
    // memory.
    EXPECT_EQ(TkivChatCFG(folder.path()).loadPassword(42), "abc");
}

TEST_F(KivChatCfgTest, EmptyPasswordForgetsTheSavedOne) {
    TkivChatCFG config(folder.path());
    config.savePassword(42, "abc");
    // Saving an empty password is the way to forget one; the earlier "abc" must not survive it.
    config.savePassword(42, "");
    EXPECT_EQ(config.loadPassword(42), "");
}

TEST_F(KivChatCfgTest, UserWithoutFolderHasNoSavedPassword) {
    TkivChatCFG config(folder.path());
    config.savePassword(42, "abc");
    // Loading user 42 first puts "abc" into the object. The load for 43 must then clear it, or one
    // user's password would be offered to another.
    EXPECT_EQ(config.loadPassword(42), "abc");
    EXPECT_EQ(config.loadPassword(43), "");
    EXPECT_EQ(config.savedPassword(), "");
}

TEST_F(KivChatCfgTest, GuestPasswordIsNotSaved) {
    TkivChatCFG config(folder.path());
    config.savePassword(0, "abc");
    // Nothing is written for the guest, not even the folder, and the last saved user stays at 0.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "0"));
    EXPECT_EQ(config.lastSavedUserId(), 0);
}

TEST_F(KivChatCfgTest, HandEditedSavedPasswordIsTrimmed) {
    std::filesystem::create_directory(folder.path() / "8");
    // " ab " scrambled: 0x20^0x3F, 'a'^0x50, 'b'^0x4F, 0x20^0x3F; blanks and stray letters
    // between the digits are skipped.
    IniFile::writeKey(folder.path() / "8" / "Config.ini", "Set", "UserPwd", "1F 31-2D,1F");
    EXPECT_EQ(TkivChatCFG(folder.path()).loadPassword(8), "ab");
}

// One start of the client: the two arguments as passed, and the user id and digest expected from
// them.
struct CommandLineCase {
    const char* name;
    std::string userIdArgument;
    std::string digestArgument;
    std::int32_t userId;
    std::string digest;
};

// GoogleTest finds this by argument lookup and prints the case name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << c.name;
}

// The user id and the digest are encrypted under different keys, so each argument has its own
// helper.
std::string userIdArgument(std::string_view text) {
    return encryptText(text, deploy_defaults::kUserIdKey);
}

std::string digestArgument(std::string_view text) {
    return encryptText(text, deploy_defaults::kPasswordKey);
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {
protected:
    TempFolder folder;
};

TEST_P(CommandLine, DecryptsUserIdAndDigest) {
    const CommandLineCase& c = GetParam();
    TkivChatCFG config(folder.path());
    const std::vector<std::string> arguments = {c.userIdArgument, c.digestArgument};
    const std::optional<CommandLineCredentials> credentials = config.readCommandLine(arguments);
    // Two arguments count as credentials whatever they contain. A bad one shows as user id 0 or an
    // empty digest, not as a missing result.
    ASSERT_TRUE(credentials.has_value());
    EXPECT_TRUE(config.launchedWithCredentials());
    EXPECT_EQ(credentials->userId, c.userId);
    EXPECT_EQ(credentials->passwordDigest, c.digest);
}

// 32 hex digits, the length of an MD5 digest and the most that is kept of the second argument.
const std::string kDigest = "0cc175b9c0f1b6a831c399e269772661";

// "12ab" gives 0 and not 12, as the whole text must be a number. 4294967296 is 2^32 and does not
// fit the 32-bit id, so it gives 0 too. In LongDigestIsCut the 36 characters lose "tail". WrongKey
// shows that the arguments are judged separately: the id fails while the digest is still read.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{"Plain", userIdArgument("10086"), digestArgument(kDigest), 10086, kDigest},
        CommandLineCase{"BlanksAround", " " + userIdArgument("7") + "\t", digestArgument("d"), 7,
                        "d"},
        CommandLineCase{"LongDigestIsCut", userIdArgument("7"), digestArgument(kDigest + "tail"), 7,
                        kDigest},
        CommandLineCase{"NotANumber", userIdArgument("12ab"), digestArgument("d"), 0, "d"},
        CommandLineCase{"BeyondInt32", userIdArgument("4294967296"), digestArgument("d"), 0, "d"},
        CommandLineCase{"NotEncrypted", "10086", "plain", 0, ""},
        CommandLineCase{"Empty", "", "", 0, ""},
        CommandLineCase{"WrongKey", encryptText("10086", "another-key!"), digestArgument("d"), 0,
                        "d"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(KivChatCfgTest, AnyOtherArgumentCountMeansTheLoginDialog) {
    TkivChatCFG config(folder.path());
    const std::vector<std::string> two = {userIdArgument("5"), digestArgument("d")};
    // A successful read comes first so that launchedWithCredentials is true; the counts 0, 1 and 3
    // below must then set it back to false.
    ASSERT_TRUE(config.readCommandLine(two).has_value());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {userIdArgument("5")}, {"a", "b", "c"}}) {
        EXPECT_FALSE(config.readCommandLine(arguments).has_value());
        EXPECT_FALSE(config.launchedWithCredentials());
    }
}

class KivTypeCfgTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(KivTypeCfgTest, MissingFileGivesWhiteBackgroundsAndNoMemberTypes) {
    const TkivTypeCFG types(folder.path());
    EXPECT_EQ(types.giftColour(), "FFFFFF");
    EXPECT_EQ(types.pubChatColour(), "FFFFFF");
    EXPECT_EQ(types.priChatColour(), "FFFFFF");
    EXPECT_EQ(types.logoName(), "");
    // -1 means an unknown member type, and welcomeTemplate takes such an index and returns an
    // empty text.
    EXPECT_EQ(types.memberTypeIndex("VIP"), -1);
    EXPECT_EQ(types.welcomeTemplate(0), "");
}

TEST_F(KivTypeCfgTest, MemberTypesMapToTheirTemplates) {
    // A member type's index is its position in [UserInRoom]: Guest 0, VIP 1, Admin 2. VIP has no
    // value, which selects the default template, unlike an index outside the list, which gives an
    // empty text.
    folder.writeFile("UserLevel.ini",
                     "[UserInRoom]\nGuest=g %s %s %s(%d)\nVIP=\nAdmin=a %s %s %s(%d)\n"
                     "[BGCOLOR]\nPubChat=EEEEEE\n[LogoName]\nLogoName=logo\n");
    const TkivTypeCFG types(folder.path());
    // The name is trimmed before the lookup, and the next line shows that upper and lower case are
    // treated alike.
    EXPECT_EQ(types.memberTypeIndex(" Admin "), 2);
    EXPECT_EQ(types.memberTypeIndex("vip"), 1);
    EXPECT_EQ(types.memberTypeIndex("Nobody"), -1);
    EXPECT_EQ(types.welcomeTemplate(0), "g %s %s %s(%d)");
    EXPECT_EQ(types.welcomeTemplate(1), kDefaultWelcomeTemplate);
    EXPECT_EQ(types.welcomeTemplate(3), "");
    EXPECT_EQ(types.welcomeTemplate(-1), "");
    EXPECT_EQ(types.pubChatColour(), "EEEEEE");
    // [BGCOLOR] sets PubChat alone, so the gift colour keeps its own default.
    EXPECT_EQ(types.giftColour(), "FFFFFF");
    EXPECT_EQ(types.logoName(), "logo");
}

TEST_F(KivTypeCfgTest, ShippedFileIsReadFromGbk) {
    const TkivTypeCFG types(std::filesystem::path(KIV_SOURCE_DIR) / "resources");
    // The name is found only if the GBK bytes of the file are converted to the encoding of this
    // literal; compared as they are, they would give -1.
    const int member = types.memberTypeIndex("会员");
    ASSERT_GE(member, 0);
    EXPECT_EQ(types.welcomeTemplate(member), kDefaultWelcomeTemplate);
    EXPECT_GE(types.memberTypeIndex("管理员"), 0);
}

}  // namespace
}  // namespace kiv
