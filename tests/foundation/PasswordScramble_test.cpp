#include "foundation/PasswordScramble.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/DeploySettings.h"

namespace kiv {
namespace {

// With this table byte 0 is XORed with 0x02, byte 1 with 0x03 and byte 2 with 0x01, so the
// results below can be worked out by hand: 'a' 0x61 ^ 0x02 = 0x63, 'b' 0x62 ^ 0x03 = 0x61,
// 'c' 0x63 ^ 0x01 = 0x62.
constexpr ScrambleTable kTable = {0x01, 0x02, 0x03};

TEST(PasswordScramble, AbcBecomesSixUpperCaseHexDigitsAndReadsBack) {
    EXPECT_EQ(scramblePassword("abc", kTable), "636162");
    EXPECT_EQ(unscramblePassword("636162", kTable), "abc");
}

TEST(PasswordScramble, DigitsAreUpperCaseAndTheTableRepeatsEveryThreeBytes) {
    // 0xAB ^ 0x02 = 0xA9, 0xCD ^ 0x03 = 0xCE, 0xEF ^ 0x01 = 0xEE, then 0xFF ^ 0x02 = 0xFD.
    EXPECT_EQ(scramblePassword("\xAB\xCD\xEF\xFF", kTable), "A9CEEEFD");
    EXPECT_EQ(scramblePassword("", kTable), "");
}

TEST(PasswordScramble, UnscrambleSkipsEverythingThatIsNotAHexDigit) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"63-61 62", "abc"},
        {"  636162\r\n", "abc"},
        {"6g3x6z1:62", "abc"},    // the digits still pair up in order across the junk
        {"6361620x", "abc\x02"},  // '0' of "0x" is a lone final digit: 0x00 ^ 0x02
        {"a9ceEEfd", "\xAB\xCD\xEF\xFF"},
        {"", ""},
        {"ghost?", ""},
        {"the end", "\xEC\x0E"},  // e, e, d: 0xEE ^ 0x02, then the lone 0x0D ^ 0x03
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unscramblePassword(c.text, kTable), c.expected) << c.text;
    }
}

TEST(PasswordScramble, LoneFinalDigitIsReadAsOneByte) {
    // The third byte is the single digit 5, XORed with table[0] = 0x01.
    EXPECT_EQ(unscramblePassword("63615", kTable), "ab\x04");
    EXPECT_EQ(unscramblePassword("F", kTable), "\x0D");  // 0x0F ^ 0x02
}

TEST(PasswordScramble, EveryByteValueRoundTripsWithTheDevelopmentTable) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    bytes += "密码 password";
    const std::string text = scramblePassword(bytes, deploy_defaults::kPasswordScramble);
    EXPECT_EQ(text.size(), 2 * bytes.size());
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(unscramblePassword(text, deploy_defaults::kPasswordScramble), bytes);
}

}  // namespace
}  // namespace kiv
