/*
 * Checks that chained fields become one JSON object in call order.
 */
#include "bot/JsonLine.h"

#include <gtest/gtest.h>

namespace kiv::bot {
namespace {

TEST(JsonLine, BuildsOneObjectWithEscapedTexts) {
    const std::string line = JsonLine("chat")
                                 .field("from", "小明")
                                 .field("text", "say \"hi\"\\\n\x01")
                                 .field("room", 42)
                                 .str();
    EXPECT_EQ(line, R"({"event":"chat","from":"小明","text":"say \"hi\"\\\n\u0001","room":42})");
}

}  // namespace
}  // namespace kiv::bot
