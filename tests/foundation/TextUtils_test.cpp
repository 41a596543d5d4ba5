/*
 * Pins down the text helpers: cleaning of tags and line breaks, IPv4 and colour conversion, cuts
 * by GBK length, the adapter address, hex scrambling and the check on file names. Most tests walk
 * a table of inputs and exact results. Where a table is not enough, the result is held against a
 * plain second implementation, against sysfs, or against the inverse function. The scrambling
 * tests share one key and replace the random seed with a fixed byte, so their output can be worked
 * out by hand.
 */
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "foundation/Gbk.h"

namespace kiv {
namespace {

// One input and its result for one of the cleaning functions; the name is there for the failure
// message, since a function pointer would not tell which one failed.
struct CleanCase {
    std::string (*clean)(std::string_view);
    const char* name;
    std::string in;
    std::string out;
};

// Line breaks here mean the pair CR LF; a lone CR or LF stays. The pairs are removed in a single
// pass: in a CR CR LF LF b the inner pair goes, and the CR LF that then forms is left alone.
TEST(TextUtils, CleaningRemovesTagsAndLineBreaks) {
    const CleanCase cases[] = {
        // Only the brackets go; the tag letters stay and nothing after CR LF is kept.
        {stripAngleBrackets, "brackets", "<b>word</b>", "bword/b"},
        {stripAngleBrackets, "brackets", "nick<i>\r\nsecond line", "nicki"},
        {stripAngleBrackets, "brackets", "a\rb\nc", "a\rb\nc"},
        {stripTagsKeepFirstLine, "keep first", "say <b>hi</b> now", "say hi now"},
        {stripTagsKeepFirstLine, "keep first", "a > b <i>c</i>", "a > b <i>c</i>"},
        {stripTagsKeepFirstLine, "keep first", "<font color=red>x</font>\r\nnext", "x"},
        {stripTagsKeepFirstLine, "keep first", "<b>x</b> 1 > 0 <i>y</i>", "x 1 > 0 <i>y</i>"},
        {stripTagsKeepFirstLine, "keep first", "<<b>>x", ">x"},
        {stripTagsKeepFirstLine, "keep first", "<b>x <i", "x <i"},
        {stripTagsKeepFirstLine, "keep first", "【系统】：<b>欢迎</b>", "【系统】：欢迎"},
        {stripTagsJoinLines, "join", "line one<br>\r\nline <b>two</b>", "line oneline two"},
        {stripTagsJoinLines, "join", "a\r\r\n\nb", "a\r\nb"},
        {deleteLineBreaks, "delete breaks", "a\r\nb<b>\r\n", "ab<b>"},
        {deleteLineBreaks, "delete breaks", "\n\r", "\n\r"},
        {deleteLineBreaks, "delete breaks", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.clean(c.in), c.out) << c.name << ": " << c.in;
    }
}

// The rule as stated: find the first '<' and '>' in the whole text, delete the pair, look again.
std::string removeTagsByTheRule(std::string text) {
    // Each round shortens the text, so the loop ends. A '>' ahead of the first '<' stops it for
    // good, even if whole tags follow: "a > b <i>c</i>" stays as it is. In "<<b>>x" the first
    // round deletes "<<b>", and the ">x" left over has no '<'.
    for (;;) {
        const size_t open = text.find('<');
        const size_t close = text.find('>');
        if (open == std::string::npos || close == std::string::npos || close < open) return text;
        text.erase(open, close - open + 1);
    }
}

TEST(TextUtils, TagRemovalMatchesTheSearchFromTheStartRule) {
    // The fixed seed gives the same 2000 texts on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    // No CR or LF among the letters: joining lines then has nothing to do, and tag removal alone
    // is compared.
    const char alphabet[] = {'<', '>', 'a', 'b', ' '};
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 16, ' ');
        for (char& ch : text) ch = alphabet[random() % sizeof alphabet];
        EXPECT_EQ(stripTagsJoinLines(text), removeTagsByTheRule(text)) << text;
    }
}

std::uint32_t addressOf(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::uint8_t octets[] = {a, b, c, d};
    std::uint32_t address;
    std::memcpy(&address, octets, sizeof address);
    return address;
}

TEST(TextUtils, AddressTextPutsTheFirstOctetInMemoryFirst) {
    EXPECT_EQ(addressToText(addressOf(192, 168, 1, 20)), "192.168.1.20");
    EXPECT_EQ(addressToText(addressOf(0, 0, 0, 0)), "0.0.0.0");
    EXPECT_EQ(addressToText(addressOf(255, 255, 255, 254)), "255.255.255.254");
}

TEST(TextUtils, NamesResolveToTheFirstIpv4Address) {
    EXPECT_EQ(nameToAddress("127.0.0.1"), addressOf(127, 0, 0, 1));
    EXPECT_EQ(addressToText(nameToAddress("10.1.2.3")), "10.1.2.3");
    const std::uint32_t local = nameToAddress("localhost");
    EXPECT_EQ(addressToText(local).substr(0, 4), "127.");
}

TEST(TextUtils, NamesThatDoNotResolveGiveZero) {
    EXPECT_EQ(nameToAddress(""), 0u);
    EXPECT_EQ(nameToAddress("no-such-host.invalid"), 0u);
    EXPECT_EQ(nameToAddress(std::string_view("127.0.0.1\0x", 11)), 0u);
}

TEST(TextUtils, MicKindsHaveTheirNamesAndUnknownKindsNone) {
    const char* const names[] = {
        "不在麦",
        "公麦",
        "私麦(任何人可连接)",
        "私麦(仅好友可连接)",
        "私麦(需确认可连接)",
        "私麦(收费私麦)",
        "排麦(进入麦序)",
    };
    for (std::uint8_t kind = 0; kind < 7; ++kind) {
        EXPECT_EQ(micKindName(kind), names[kind]) << int{kind};
    }
    // Stays as it is unless an unknown kind yields a name, which would overwrite it.
    std::string shown = "unchanged";
    for (const std::uint8_t unknown : {7, 8, 255}) {
        if (const auto name = micKindName(unknown)) shown = *name;
    }
    EXPECT_EQ(shown, "unchanged");
}

TEST(TextUtils, ColourTextIsRedGreenBlue) {
    EXPECT_EQ(colourToText(0x000000FF), "#ff0000");  // pure red: red in the low byte
    EXPECT_EQ(colourToText(0x00FF0000), "#0000ff");  // pure blue
    EXPECT_EQ(colourToText(0x0000FF00), "#00ff00");
    // The low byte 0x56 is red and is written first, then green 0x34, then blue 0x12.
    EXPECT_EQ(colourToText(0x00123456), "#563412");
    EXPECT_EQ(colourToText(0x800000FF), "#ff0000");  // the top byte is no part of a colour
}

// One leading '#' or '$' is optional. The digits are read as a single number whose low byte is
// blue, so "#1" means 000001 and gives 0x00010000. A blank, a sign, a second '#' or too many
// digits makes the whole text zero.
TEST(TextUtils, TextToColourReadsHexOrGivesZero) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"#ff0000", 0x000000FF},
        {"$0000ff", 0x00FF0000},
        {"#00FF00", 0x0000FF00},
        {"563412", 0x00123456},
        {"#1", 0x00010000},
        {"", 0},
        {"#", 0},
        {"#xyz", 0},
        {"#ff 00", 0},
        {"##ff", 0},
        {" #ff", 0},
        {"#123456789", 0},
        {"-1", 0},
    };
    for (const auto& [text, colour] : cases) {
        EXPECT_EQ(textToColour(text), colour) << text;
    }
    // The round trip holds only for values with a zero top byte, since the text has no place for
    // it.
    for (const std::uint32_t colour : {0x000000u, 0x0000FFu, 0xFF0000u, 0xABCDEFu}) {
        EXPECT_EQ(textToColour(colourToText(colour)), colour);
    }
}

// The limit counts bytes. Five bytes of 中文字 would end on the lead byte of the third character, so
// four are kept. A text that fits is not trimmed, even if it ends in a lone lead byte like
// "ab\xC4", but one made up only of blanks becomes empty.
TEST(TextUtils, CutNeverSplitsADoubleByteCharacter) {
    const std::string zhongWenZi = "\xD6\xD0\xCE\xC4\xD7\xD6";  // 中文字 in GBK
    const struct {
        std::string gbk;
        std::size_t maxBytes;
        std::string cut;
    } cases[] = {
        {zhongWenZi, 5, "\xD6\xD0\xCE\xC4"},
        {zhongWenZi, 6, zhongWenZi},
        {zhongWenZi, 100, zhongWenZi},
        {zhongWenZi, 1, ""},
        {zhongWenZi, 0, ""},
        {"a\xD6\xD0z", 2, "a"},
        {"a\xD6\xD0z", 3, "a\xD6\xD0"},
        {"a\x81\x40", 2, "a"},  // GBK lead bytes start at 0x81, not only in the GB2312 range
        {"ab\xC4", 3, "ab\xC4"},
        {"  ab", 3, "  a"},
        {"", 5, ""},
        {"   ", 5, ""},
        {" \t\r\n", 5, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cutGbk(c.gbk, c.maxBytes), c.cut) << c.maxBytes;
    }
}

TEST(TextUtils, Utf8CutAppliesToTheGbkForm) {
    EXPECT_EQ(cutDoubleByteText("中文字", 5), "中文");
    EXPECT_EQ(cutDoubleByteText("中文字", 6), "中文字");
    // 中 takes two bytes in GBK, so the text is four bytes long there and the character does not
    // fit into the one byte left.
    EXPECT_EQ(cutDoubleByteText("ab中", 3), "ab");
    EXPECT_EQ(cutDoubleByteText("  ", 3), "");
}

// Hardware addresses as sysfs lists them, of interfaces that qualify.
std::set<std::string> qualifyingHardwareAddresses() {
    std::set<std::string> found;
    const std::filesystem::path root = "/sys/class/net";
    // Without sysfs there are no candidates, and the test then expects an empty address.
    if (!std::filesystem::exists(root)) return found;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        std::ifstream file(entry.path() / "address");
        std::string text;
        std::getline(file, text);
        // Brings "00:1a:2b:3c:4d:5e" into the form 001A2B3C4D5E, the one the result is compared
        // in.
        std::erase(text, ':');
        std::transform(text.begin(), text.end(), text.begin(), ::toupper);
        // Six bytes that are not all zero qualify; this leaves out the loopback interface, which
        // reports zeros.
        if (text.size() == 12 && text != "000000000000") found.insert(text);
    }
    return found;
}

TEST(TextUtils, AdapterAddressIsAQualifyingInterfaceOrEmpty) {
    const std::string address = adapterAddress();
    const auto candidates = qualifyingHardwareAddresses();
    if (candidates.empty()) {
        EXPECT_EQ(address, "");
    } else {
        // Which interface is picked depends on the machine, so any qualifying one is accepted.
        EXPECT_TRUE(candidates.contains(address)) << address;
    }
}

// Thirteen bytes; scrambling and unscrambling throw on keys of other lengths, as a later test
// shows.
constexpr std::string_view kKey = "ABCDEFGHIJKLM";

// Stands in for the random source, so that the seed, and with it the whole output, is known.
RandomByte fixedByte(std::uint8_t value) {
    return [value] { return value; };
}

TEST(TextUtils, ScrambleChainsEachByteOnThePreviousOutput) {
    // 'a' = 0x61, 'b' = 0x62, key 'A' = 0x41, 'B' = 0x42:
    // seed 0:    (0x61 + 0) mod 255 = 0x61, ^ 0x41 = 0x20; (0x62 + 0x20) mod 255 = 0x82, ^ 0x42 =
    // 0xc0 seed 0xff: (0x61 + 0xff) mod 255 = 0x61 (mod 255, not 256), ^ 0x41 = 0x20
    EXPECT_EQ(scrambleHex("a", kKey, fixedByte(0)), "0020");
    EXPECT_EQ(scrambleHex("ab", kKey, fixedByte(0)), "0020c0");
    EXPECT_EQ(scrambleHex("a", kKey, fixedByte(0xFF)), "ff20");
    // The seed is written first and in clear, so even an empty text gives one pair of digits.
    EXPECT_EQ(scrambleHex("", kKey, fixedByte(0x5A)), "5a");
    // The text is scrambled in its GBK form: two digits for the seed and two for each of four
    // bytes.
    EXPECT_EQ(scrambleHex("中文", kKey, fixedByte(1)).size(), 2u + 2 * 4);
}

TEST(TextUtils, ScrambleKeyRepeatsAfterThirteenBytes) {
    const std::string text = "thirty bytes of text, 中文 too";
    const std::string gbk = utf8ToGbk(text);
    const std::string hex = scrambleHex(text, kKey, fixedByte(0xC3));
    ASSERT_EQ(hex.size(), 2 + 2 * gbk.size());
    // Pair 0 is the seed and pair i + 1 belongs to text byte i, so pair(i) is the previous output
    // for that byte.
    auto pair = [&hex](size_t i) { return std::stoul(hex.substr(2 * i, 2), nullptr, 16); };
    for (size_t i = 0; i < gbk.size(); ++i) {
        const unsigned c = static_cast<unsigned char>(gbk[i]);
        const unsigned k = static_cast<unsigned char>(kKey[i % 13]);
        EXPECT_EQ(pair(i + 1), ((c + pair(i)) % 255) ^ k) << i;
    }
}

// A sum mod 255 cannot tell byte 0x00 from 0xFF. The text still comes back whole, because neither
// ASCII nor GBK uses 0xFF.
TEST(TextUtils, UnscrambleRecoversTheText) {
    std::string everyAscii;
    for (int c = 0; c < 128; ++c) everyAscii.push_back(static_cast<char>(c));
    const std::string texts[] = {"", "a", "login-key 1234567890", "中文 and ascii", everyAscii};
    for (const auto& text : texts) {
        // 0xFF is the edge case: mod 255 it counts as 0, yet it must be read back as the seed it
        // is.
        for (const std::uint8_t seed : {0x00, 0x7F, 0xFE, 0xFF}) {
            const std::string hex = scrambleHex(text, kKey, fixedByte(seed));
            EXPECT_EQ(unscrambleHex(hex, kKey), text) << int{seed};
        }
        EXPECT_EQ(unscrambleHex(scrambleHex(text, kKey), kKey), text);
    }
    // The output has lower-case digits, but upper-case ones are read too.
    EXPECT_EQ(unscrambleHex("0020C0", kKey), "ab");
}

TEST(TextUtils, UnscrambleRefusesWhatScrambleCannotProduce) {
    // 0xbe ^ 'A' = 0xff, which no sum mod 255 can be.
    for (const char* bad : {"", "0", "zz", "00g0", "00200", "00be", "0020 0"}) {
        EXPECT_EQ(unscrambleHex(bad, kKey), std::nullopt) << bad;
    }
    // A single pair is just the seed, so it stands for an empty text and is no error.
    EXPECT_EQ(unscrambleHex("ab", kKey), "");
}

TEST(TextUtils, ScrambleDrawsOneRandomSeedPerCall) {
    int draws = 0;
    const RandomByte counting = [&draws] { return static_cast<std::uint8_t>(++draws); };
    // The first draw returns 1, which shows up as the leading pair 01.
    EXPECT_EQ(scrambleHex("abc", kKey, counting).substr(0, 2), "01");
    EXPECT_EQ(draws, 1);

    std::set<std::string> seeds;
    // Without a third argument the built-in random source is used; twenty equal seeds from it
    // would be next to impossible.
    for (int i = 0; i < 20; ++i) seeds.insert(scrambleHex("abc", kKey).substr(0, 2));
    EXPECT_GT(seeds.size(), 1u);
}

TEST(TextUtils, ScrambleKeyOfAnotherLengthIsRefused) {
    EXPECT_THROW(scrambleHex("a", "short", fixedByte(0)), std::invalid_argument);
    EXPECT_THROW(unscrambleHex("0020", "fourteen chars"), std::invalid_argument);
}

// Two dots are refused anywhere in the name, not just as a whole path part, so "x..y" fails as
// well. The backslash counts as a separator on this platform too, and an empty name passes.
TEST(TextUtils, AFileNameFromAPeerStaysInItsFolderOnlyWithoutSeparatorsOrDotDot) {
    const std::pair<std::string_view, bool> cases[] = {
        {"VIP会员", true}, {"a.b", true},          {"", true},
        {"../x", false},   {"..", false},          {"a/b", false},
        {"a\\b", false},   {"/etc/passwd", false}, {"x..y", false},
    };
    for (const auto& [name, stays] : cases) EXPECT_EQ(staysInFolder(name), stays) << name;
}

}  // namespace
}  // namespace kiv
