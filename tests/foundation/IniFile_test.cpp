/*
 * Checks IniFile, which reads a Windows-style INI file and edits single lines of it, so that
 * whatever a write does not concern survives byte for byte. Reading turns the GBK bytes into UTF-8
 * strings and gives the caller's default for what is absent or does not parse. Tests of parsing
 * and editing work in memory through loadFromBytes and bytes(), while those of load, save and
 * writeKey use a temporary folder. Several compare the result with kConfig after one replacement,
 * so that text and their expectations must change together.
 */
#include "foundation/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/Gbk.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

class IniFileTest : public ::testing::Test {
protected:
    std::filesystem::path file(const std::string& name) const { return folder.path() / name; }

    TempFolder folder;
};

// A hand-edited file in the Windows style: CR LF, comments, blanks, spacing around '='.
const std::string kConfig =
    "; client settings\r\n"
    "[ServerHall]\r\n"
    "PortHall=23456\r\n"
    "; the payment site\r\n"
    "PayPageUrl = http://pay.example/\r\n"
    "\r\n"
    "[HallLoginSet]\r\n"
    "SavePwd=0\r\n"
    "Regist=http://www.example/reg\r\n"
    "\r\n"
    "; skins\r\n"
    "[Set]\r\n"
    "SkinIndex=2\r\n"
    "; end of file, no line break after it";

// Builds the expected bytes by changing the first match of `from`. An absent `from` fails the
// check, then replace() throws out_of_range and ends the test.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST_F(IniFileTest, MissingFileReadsAsDefaultsAndIsCreatedOnSave) {
    // Loading a missing file is no error and must not create it; the file appears with the first
    // writeKey, which also adds the section.
    const IniFile ini = IniFile::load(file("Config.ini"));
    EXPECT_FALSE(ini.hasSection("ServerHall"));
    EXPECT_TRUE(ini.keys("ServerHall").empty());
    EXPECT_EQ(ini.readString("ServerHall", "PayPageUrl", "http://d/"), "http://d/");
    EXPECT_EQ(ini.readInt("ServerHall", "PortHall", 23456), 23456);
    EXPECT_FALSE(ini.readBool("HallLoginSet", "SavePwd", false));
    EXPECT_FALSE(std::filesystem::exists(file("Config.ini")));

    IniFile::writeKey(file("Config.ini"), "Set", "SkinIndex", "3");
    EXPECT_EQ(folder.readFile("Config.ini"), "[Set]\r\nSkinIndex=3\r\n");
}

TEST_F(IniFileTest, SectionsAndKeysMatchWithoutRegardToCase) {
    IniFile ini = IniFile::loadFromBytes(kConfig);
    EXPECT_TRUE(ini.hasSection("serverhall"));
    EXPECT_EQ(ini.readInt("SERVERHALL", "porthall", 0), 23456);
    EXPECT_EQ(ini.readString("hallloginset", "REGIST", ""), "http://www.example/reg");

    // Writing through another spelling changes the existing line and keeps the file's names.
    ini.writeInt("set", "SKININDEX", 5);
    EXPECT_EQ(ini.bytes(), replaced(kConfig, "SkinIndex=2", "SkinIndex=5"));
}

TEST_F(IniFileTest, UnknownSectionOrKeyGivesTheDefault) {
    const IniFile ini = IniFile::loadFromBytes(kConfig);
    EXPECT_EQ(ini.readString("ServerHall", "Missing", "fallback"), "fallback");
    EXPECT_EQ(ini.readString("Nowhere", "PortHall", "fallback"), "fallback");
    EXPECT_EQ(ini.readInt("Set", "PortHall", -1), -1);  // the key lives in another section
}

TEST_F(IniFileTest, WritingOneKeyKeepsEveryOtherByte) {
    folder.writeFile("Config.ini", kConfig);

    IniFile::writeKey(file("Config.ini"), "HallLoginSet", "SavePwd", "1");
    std::string expected = replaced(kConfig, "SavePwd=0", "SavePwd=1");
    EXPECT_EQ(folder.readFile("Config.ini"), expected);

    // The blanks between '=' and the old value stay.
    IniFile::writeKey(file("Config.ini"), "ServerHall", "PayPageUrl", "http://new/");
    expected = replaced(expected, "PayPageUrl = http://pay.example/", "PayPageUrl = http://new/");
    EXPECT_EQ(folder.readFile("Config.ini"), expected);
}

TEST_F(IniFileTest, NewKeyGoesAfterTheLastKeyOfItsSection) {
    IniFile ini = IniFile::loadFromBytes(kConfig);
    // The new line goes directly below PayPageUrl and above the blank line that separates the next
    // section.
    ini.writeString("ServerHall", "HallURLID", "4");
    EXPECT_EQ(ini.bytes(), replaced(kConfig, "PayPageUrl = http://pay.example/\r\n",
                                    "PayPageUrl = http://pay.example/\r\nHallURLID=4\r\n"));
    EXPECT_EQ(ini.keys("ServerHall"),
              (std::vector<std::string>{"PortHall", "PayPageUrl", "HallURLID"}));
}

TEST_F(IniFileTest, NewSectionIsAppendedAfterALastLineWithoutBreak) {
    IniFile ini = IniFile::loadFromBytes(kConfig);
    // The last comment has no line break, so one is added first; otherwise [LoginID] would become
    // part of that comment.
    ini.writeString("LoginID", "0", "10001");
    EXPECT_EQ(ini.bytes(), kConfig + "\r\n[LoginID]\r\n0=10001\r\n");

    // Added breaks follow the file's own style, here a bare LF.
    IniFile unix = IniFile::loadFromBytes("[A]\nx=1");
    unix.writeString("A", "y", "2");
    EXPECT_EQ(unix.bytes(), "[A]\nx=1\ny=2\n");
}

TEST_F(IniFileTest, LoadingAndSavingUnchangedGivesTheSameBytes) {
    // Even input that makes no valid entry, such as a header without its closing bracket or a
    // broken GBK character, has to come back as it was.
    const std::vector<std::string> inputs = {
        "",
        kConfig,
        "\xEF\xBB\xBF[Set]\r\nA=1\r\n",
        "no section\nkey=before any section\n[S]\n\n\n",
        "[S]\rx=1\r",                             // lone CRs are not line breaks
        std::string("[S]\nx=a\0b\n", 11),         // NUL inside a value
        "[\xFF\x81]\n\x81=\xC4\n[S\n=v\n;c=1\n",  // broken GBK, broken header, empty key
    };
    for (const std::string& input : inputs) {
        EXPECT_EQ(IniFile::loadFromBytes(input).bytes(), input);
    }
}

TEST_F(IniFileTest, ChineseIsGbkOnDiskAndUtf8InMemory) {
    IniFile::writeKey(file("UserLevel.ini"), "系统设置", "标题", "聊天室");
    // 系统设置 CF B5 CD B3 C9 E8 D6 C3, 标题 B1 EA CC E2, 聊天室 C1 C4 CC EC CA D2.
    EXPECT_EQ(folder.readFile("UserLevel.ini"),
              "[\xCF\xB5\xCD\xB3\xC9\xE8\xD6\xC3]\r\n"
              "\xB1\xEA\xCC\xE2=\xC1\xC4\xCC\xEC\xCA\xD2\r\n");

    const IniFile ini = IniFile::load(file("UserLevel.ini"));
    // Looking up the UTF-8 names again shows that names are converted both ways, just as values
    // are.
    EXPECT_EQ(ini.readString("系统设置", "标题", ""), "聊天室");
    EXPECT_EQ(ini.keys("系统设置"), std::vector<std::string>{"标题"});
}

TEST_F(IniFileTest, GbkTrailBytesThatLookLikeAsciiLettersDoNotFoldCase) {
    // 0x81 0x41 and 0x81 0x61 are two different characters whose trail bytes are 'A' and 'a'.
    const IniFile ini = IniFile::loadFromBytes("[S]\n\x81\x41=upper\n\x81\x61=lower\n");
    // Folding case byte by byte would make the two keys equal, and the first would then win for
    // both names.
    EXPECT_EQ(ini.readString("S", gbkToUtf8("\x81\x61"), ""), "lower");
    EXPECT_EQ(ini.readString("S", gbkToUtf8("\x81\x41"), ""), "upper");
}

TEST_F(IniFileTest, ByteOrderMarkDoesNotBecomePartOfTheFirstSection) {
    IniFile ini = IniFile::loadFromBytes("\xEF\xBB\xBF[AVSet]\r\nVideoIndex=1\r\n");
    // The three mark bytes are skipped for parsing but still written back in front.
    EXPECT_TRUE(ini.hasSection("AVSet"));
    EXPECT_EQ(ini.readInt("AVSet", "VideoIndex", 0), 1);
    ini.writeInt("AVSet", "VideoIndex", 2);
    EXPECT_EQ(ini.bytes(), "\xEF\xBB\xBF[AVSet]\r\nVideoIndex=2\r\n");
}

TEST_F(IniFileTest, CommentsLinesWithoutEqualsAndKeysBeforeAnySectionAreNotEntries) {
    // Blanks around a key and its value are dropped, while those inside stay. A semicolon at the
    // start makes the whole line a comment, and even the empty section name does not reach a key
    // placed before the first header.
    const IniFile ini = IniFile::loadFromBytes(
        "orphan=1\n[S]\n;hidden=1\njust words\n=nameless\n  spaced key  =  spaced value  \n");
    EXPECT_EQ(ini.keys("S"), std::vector<std::string>{"spaced key"});
    EXPECT_EQ(ini.readString("S", "spaced key", ""), "spaced value");
    EXPECT_EQ(ini.readString("S", ";hidden", "none"), "none");
    EXPECT_EQ(ini.readString("", "orphan", "none"), "none");
}

TEST_F(IniFileTest, FirstSectionAndFirstKeyOfDuplicatesWin) {
    // [skin] is the same section as [Skin], so its c is out of reach. A repeats a: reading finds
    // the 1, yet keys() and values() list both lines in file order.
    const IniFile ini = IniFile::loadFromBytes("[Skin]\na=1\nb=2\nA=3\n[skin]\nc=4\n");
    EXPECT_EQ(ini.readString("Skin", "a", ""), "1");
    EXPECT_EQ(ini.readString("Skin", "c", "none"), "none");
    EXPECT_EQ(ini.keys("Skin"), (std::vector<std::string>{"a", "b", "A"}));
    EXPECT_EQ(ini.values("Skin"), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(IniFileTest, ValuesThatNeedQuotesReadBackUnchanged) {
    // Written bare, the padded value would be trimmed and the quoted ones would lose their quotes
    // on reading, so the writer has to protect them.
    const std::vector<std::string> values = {" padded ", "\"quoted\"", "'single'",
                                             "\"",       "",           "a = b ; not a comment"};
    for (const std::string& value : values) {
        IniFile ini;
        ini.writeString("S", "k", value);
        EXPECT_EQ(IniFile::loadFromBytes(ini.bytes()).readString("S", "k", "?"), value)
            << ini.bytes();
    }
    // Quotes written by hand are taken off, as Windows does.
    EXPECT_EQ(IniFile::loadFromBytes("[S]\nk=\"x y\"\n").readString("S", "k", ""), "x y");
}

TEST_F(IniFileTest, ReadIntFollowsTheProfileRules) {
    // The default -99 marks a refused value, as no valid row yields it. Outer blanks and a pair of
    // quotes come off first, then the whole text must be a number. Decimal values stop at the int
    // range, so 2147483648 is refused, while hex may fill 32 bits: 0xFFFFFFFF reads as -1, but
    // 0x100000000 needs a 33rd bit.
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"42", 42},
        {"  -7\t", -7},
        {"+5", 5},
        {"\"9\"", 9},
        {"-2147483648", INT_MIN},
        {"2147483647", INT_MAX},
        {"0x1F", 31},
        {"0XffFFffFF", -1},  // the 32-bit pattern, as colour values are written
        {"0x00C0FFEE", 0xC0FFEE},
        {"2147483648", -99},  // out of range
        {"0x100000000", -99},
        {"12abc", -99},
        {"abc", -99},
        {"", -99},
        {"0x", -99},
        {"0x-1", -99},
        {"+-1", -99},
        {"1 2", -99},
        {"1.5", -99},
    };
    for (const auto& c : cases) {
        const IniFile ini = IniFile::loadFromBytes(std::string("[S]\nk=") + c.value + "\n");
        EXPECT_EQ(ini.readInt("S", "k", -99), c.expected) << '"' << c.value << '"';
    }
}

TEST_F(IniFileTest, ReadBoolAcceptsThreeSpellingsAndFallsBackOtherwise) {
    // Each value is read with both defaults: equal columns mean it was recognised, and differing
    // ones mean the default came back. So "2" and "on" do not count as true, and the text must
    // match as a whole, apart from case and outer blanks.
    const struct {
        const char* value;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    } cases[] = {
        {"1", true, true},       {"0", false, false},         {"TRUE", true, true},
        {"false", false, false}, {"Yes", true, true},         {"no", false, false},
        {" 1 ", true, true},     {"2", false, true},          {"on", false, true},
        {"", false, true},       {"yes please", false, true},
    };
    for (const auto& c : cases) {
        const IniFile ini = IniFile::loadFromBytes(std::string("[S]\nk=") + c.value + "\n");
        EXPECT_EQ(ini.readBool("S", "k", false), c.whenDefaultFalse) << '"' << c.value << '"';
        EXPECT_EQ(ini.readBool("S", "k", true), c.whenDefaultTrue) << '"' << c.value << '"';
    }
}

TEST_F(IniFileTest, WriteBoolAndWriteIntUseThePlainForms) {
    // An object without a file starts empty and writes CR LF; a new section follows the last one
    // without a blank line.
    IniFile ini;
    ini.writeBool("HallLoginSet", "SavePwd", true);
    ini.writeBool("HallLoginSet", "Other", false);
    ini.writeInt("Set", "SkinIndex", -12);
    EXPECT_EQ(ini.bytes(), "[HallLoginSet]\r\nSavePwd=1\r\nOther=0\r\n[Set]\r\nSkinIndex=-12\r\n");
}

TEST_F(IniFileTest, NamesAndValuesThatCannotReadBackAreRefused) {
    // These would not read back as given: outer blanks are trimmed, a closing bracket ends the
    // header early, an equals sign splits the key, a semicolon or opening bracket at its start
    // makes a comment or a header, and a line break cuts the value.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"", "k", "v"},   {" S", "k", "v"},   {"S]", "k", "v"},   {"S\n", "k", "v"},
        {"S", "", "v"},   {"S", "k ", "v"},   {"S", "a=b", "v"},  {"S", ";k", "v"},
        {"S", "[k", "v"}, {"S", "k", "a\nb"}, {"S", "k", "a\rb"},
    };
    for (const auto& c : cases) {
        IniFile ini = IniFile::loadFromBytes(kConfig);
        EXPECT_THROW(ini.writeString(c.section, c.key, c.value), std::invalid_argument)
            << c.section << '/' << c.key;
        // A refused write must leave the content as it was.
        EXPECT_EQ(ini.bytes(), kConfig);
    }
}

TEST_F(IniFileTest, SaveReplacesTheFileKeepingItsModeAndLeavesNoTemporaryFile) {
    folder.writeFile("Config.ini", kConfig);
    // A newly created file usually gets wider rights than 0600, so this mode shows whether save()
    // carries the old one over.
    ASSERT_EQ(::chmod(file("Config.ini").c_str(), 0600), 0);

    IniFile ini = IniFile::load(file("Config.ini"));
    ini.writeInt("Set", "SkinIndex", 1);
    ini.save();

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"Config.ini"});
    EXPECT_EQ(std::filesystem::status(file("Config.ini")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(IniFile::load(file("Config.ini")).readInt("Set", "SkinIndex", 0), 1);
}

TEST_F(IniFileTest, SaveAndLoadFailuresThrow) {
    // Content loaded from bytes has no path to save to.
    EXPECT_THROW(IniFile::loadFromBytes(kConfig).save(), std::runtime_error);
    // Creating the folder is the caller's job.
    EXPECT_THROW(IniFile::writeKey(file("10001") / "Config.ini", "Set", "UserPwd", "00"),
                 std::system_error);
    // A folder in place of the file is an error, unlike a file that is missing.
    EXPECT_THROW(IniFile::load(folder.path()), std::runtime_error);
}

}  // namespace
}  // namespace kiv
