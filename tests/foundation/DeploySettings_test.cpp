/*
 * Checks how loadDeploySettings turns the Deploy.ini of a folder into a full set of settings plus
 * a list of problems. The override and fallback tests write one valid file, whole or with a line
 * changed, to a temporary folder and compare the whole result, so an effect on another field shows
 * up too. A missing file or key falls back silently, while a value that is present but unusable
 * falls back and adds one problem, which names the key and leaves out the value.
 */
#include "foundation/DeploySettings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

class DeploySettingsTest : public ::testing::Test {
protected:
    TempFolder folder;
};

// A complete, valid file whose values all differ from the development defaults.
const std::string kOwnDeployment =
    "[Keys]\r\n"
    "MessageKey=0123456789abcdefghijklmnopqrstuv\r\n"
    "UserIdKey=UUUUUUUUUUUU\r\n"
    "PasswordKey=pppppp\r\n"
    "HallListKey=hhhhhhhhh\r\n"
    "ScrambleKey=sssssssssssss\r\n"
    "PasswordScramble=a1B2c3\r\n";

// The parsed form of kOwnDeployment, to be changed together with it. The hex digits a1B2c3 become
// the three bytes A1 B2 C3, whatever their case.
DeploySettings ownDeployment() {
    return {"0123456789abcdefghijklmnopqrstuv",
            "UUUUUUUUUUUU",
            "pppppp",
            "hhhhhhhhh",
            "sssssssssssss",
            {0xA1, 0xB2, 0xC3}};
}

// Changes the first match only. When `from` is absent the check fails and replace() then throws
// out_of_range, so no test goes on with an unchanged file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST_F(DeploySettingsTest, DefaultsHaveTheLengthsTheCiphersNeed) {
    const DeploySettings defaults = DeploySettings::developmentDefaults();
    EXPECT_EQ(defaults.messageKey.size(), 32u);
    EXPECT_EQ(defaults.userIdKey.size(), 12u);
    EXPECT_EQ(defaults.passwordKey.size(), 6u);
    EXPECT_EQ(defaults.hallListKey.size(), 9u);
    EXPECT_EQ(defaults.scrambleKey.size(), 13u);
    EXPECT_EQ(defaults.passwordScramble, deploy_defaults::kPasswordScramble);
}

TEST_F(DeploySettingsTest, MissingFileGivesTheDevelopmentDefaultsWithoutProblems) {
    const DeployLoadResult loaded = loadDeploySettings(folder.path());
    EXPECT_EQ(loaded.settings, DeploySettings::developmentDefaults());
    EXPECT_TRUE(loaded.problems.empty());
}

TEST_F(DeploySettingsTest, ShippedDeployIniHoldsExactlyTheDefaults) {
    const DeployLoadResult loaded =
        loadDeploySettings(std::filesystem::path(KIV_SOURCE_DIR) / "resources");
    EXPECT_EQ(loaded.settings, DeploySettings::developmentDefaults());
    EXPECT_TRUE(loaded.problems.empty());
}

TEST_F(DeploySettingsTest, ValidValuesOverrideEveryDefault) {
    folder.writeFile("Deploy.ini", kOwnDeployment);
    const DeployLoadResult loaded = loadDeploySettings(folder.path());
    EXPECT_EQ(loaded.settings, ownDeployment());
    EXPECT_TRUE(loaded.problems.empty());
}

TEST_F(DeploySettingsTest, MissingKeyFallsBackQuietly) {
    folder.writeFile("Deploy.ini", replaced(kOwnDeployment, "HallListKey=hhhhhhhhh\r\n", ""));
    const DeployLoadResult loaded = loadDeploySettings(folder.path());
    DeploySettings expected = ownDeployment();
    // The other five values must still come from the file.
    expected.hallListKey = deploy_defaults::kHallListKey;
    EXPECT_EQ(loaded.settings, expected);
    EXPECT_TRUE(loaded.problems.empty());
}

TEST_F(DeploySettingsTest, UnusableValueFallsBackAndIsReportedWithoutItsValue) {
    // `line` in the valid file is replaced by `badLine`. Values fail by length (11 characters for
    // 32, 13 for 12), by a character that is not printable ASCII or, for PasswordScramble, by a
    // missing digit or a character that is no hex digit, such as a sign. An empty value is
    // reported, unlike a missing key.
    const struct {
        const char* line;
        const char* badLine;
        const char* key;
        const char* badValue;
    } cases[] = {
        {"MessageKey=0123456789abcdefghijklmnopqrstuv", "MessageKey=Sh0rtS3cret", "MessageKey",
         "Sh0rtS3cret"},
        {"MessageKey=0123456789abcdefghijklmnopqrstuv", "MessageKey=", "MessageKey", ""},
        {"UserIdKey=UUUUUUUUUUUU", "UserIdKey=UUUUUUUUUUUUX", "UserIdKey", "UUUUUUUUUUUUX"},
        // Three Chinese characters are six GBK bytes but not printable ASCII.
        {"PasswordKey=pppppp", "PasswordKey=\xC1\xC4\xCC\xEC\xCA\xD2", "PasswordKey", "聊天室"},
        {"ScrambleKey=sssssssssssss", "ScrambleKey=sss\tsssssssss", "ScrambleKey", "sss\tsss"},
        {"PasswordScramble=a1B2c3", "PasswordScramble=a1B2c", "PasswordScramble", "a1B2c"},
        {"PasswordScramble=a1B2c3", "PasswordScramble=a1B2cZ", "PasswordScramble", "a1B2cZ"},
        {"PasswordScramble=a1B2c3", "PasswordScramble=-1B2c3", "PasswordScramble", "-1B2c3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.badLine);
        folder.writeFile("Deploy.ini", replaced(kOwnDeployment, c.line, c.badLine));
        const DeployLoadResult loaded = loadDeploySettings(folder.path());

        DeploySettings expected = ownDeployment();
        const DeploySettings defaults = DeploySettings::developmentDefaults();
        const std::string key = c.key;
        // Exactly one field goes back to its default; the rest must keep the file's values.
        if (key == "MessageKey") expected.messageKey = defaults.messageKey;
        if (key == "UserIdKey") expected.userIdKey = defaults.userIdKey;
        if (key == "PasswordKey") expected.passwordKey = defaults.passwordKey;
        if (key == "ScrambleKey") expected.scrambleKey = defaults.scrambleKey;
        if (key == "PasswordScramble") expected.passwordScramble = defaults.passwordScramble;
        EXPECT_EQ(loaded.settings, expected);

        ASSERT_EQ(loaded.problems.size(), 1u);
        EXPECT_NE(loaded.problems[0].find(key), std::string::npos) << loaded.problems[0];
        // A search for an empty text succeeds in any string, so the check would fail the
        // empty-value case for no reason.
        if (*c.badValue != '\0') {
            EXPECT_EQ(loaded.problems[0].find(c.badValue), std::string::npos) << loaded.problems[0];
        }
    }
}

}  // namespace
}  // namespace kiv
