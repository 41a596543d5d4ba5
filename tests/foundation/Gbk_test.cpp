#include "foundation/Gbk.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(Gbk, ChineseRoundTripsThroughGbkBytes) {
    const std::string utf8 = "【系统】：欢迎 abc 进入房间";
    const std::string gbk = utf8ToGbk(utf8);
    EXPECT_EQ(gbk.substr(0, 4), "\xA1\xBE\xCF\xB5");  // 【系
    EXPECT_EQ(gbk.size(), 2 * 11 + 5u);
    EXPECT_EQ(gbkToUtf8(gbk), utf8);
}

TEST(Gbk, InvalidBytesBecomeReplacementsAndTheRestSurvives) {
    // 0xFF is no GBK lead byte, 0x81 0x20 a lead byte with an impossible trail byte, and a
    // lead byte at the very end is truncated.
    EXPECT_EQ(gbkToUtf8("a\xFF"
                        "b\x81 c"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD c");
    EXPECT_EQ(gbkToUtf8("ok\xC4"), "ok\xEF\xBF\xBD");
    // Broken UTF-8 and characters GBK lacks turn into '?', one per character.
    EXPECT_EQ(utf8ToGbk("x\xE4\xB8"
                        "y"),
              "x?y");
    EXPECT_EQ(utf8ToGbk("\xF0\x9F\x98\x80!"), "?!");
}

TEST(Gbk, EmptyAndAsciiPassUnchanged) {
    EXPECT_EQ(gbkToUtf8(""), "");
    EXPECT_EQ(utf8ToGbk("plain text 123"), "plain text 123");
}

}  // namespace
}  // namespace kiv
